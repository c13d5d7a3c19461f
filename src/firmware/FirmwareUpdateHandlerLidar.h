#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "firmware/FirmwareUpdateHandler.h"

class UpdateTasker;
class UpdateTaskerFactory;

// A first-generation sensor (types 1, 2, 3).
class FirmwareUpdateHandlerLidar : public FirmwareUpdateHandler {
    Q_OBJECT

public:
    FirmwareUpdateHandlerLidar(const QString& code, UpdateTaskerFactory& taskers);
    ~FirmwareUpdateHandlerLidar() override;

    void Start(const QStringList& codes) override;
    void SetFirmware(const QMap<int, QString>& paths) override;
    void GetProgress(QMap<QString, int>& progress) override;

signals:
    void MsgStartUpdate();

private:
    UpdateTasker* m_tasker = nullptr;
};
