#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "firmware/FirmwareUpdateHandler.h"

class UpdateTasker;
class UpdateTaskerFactory;

// An SDK sensor (types 6, 7).
class FirmwareUpdateHandlerSdkLidar : public FirmwareUpdateHandler {
    Q_OBJECT

public:
    FirmwareUpdateHandlerSdkLidar(const QString& code, UpdateTaskerFactory& taskers);
    ~FirmwareUpdateHandlerSdkLidar() override;

    void Start(const QStringList& codes) override;
    void SetFirmware(const QMap<int, QString>& paths) override;
    void GetProgress(QMap<QString, int>& progress) override;

signals:
    void MsgStartUpdate();

private:
    UpdateTasker* m_tasker = nullptr;
};
