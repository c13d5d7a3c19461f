#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "firmware/FirmwareUpdateHandler.h"

class UpdateTasker;
class UpdateTaskerFactory;

// A hub (type 0): the hub itself, or, when its code is not listed, the sensors behind it.
class FirmwareUpdateHandlerHub : public FirmwareUpdateHandler {
    Q_OBJECT

public:
    FirmwareUpdateHandlerHub(const QString& code, UpdateTaskerFactory& taskers);
    ~FirmwareUpdateHandlerHub() override;

    void Start(const QStringList& codes) override;
    void SetFirmware(const QMap<int, QString>& paths) override;
    void GetProgress(QMap<QString, int>& progress) override;

signals:
    void MsgStartUpdate();
    void MsgStartChildUpdate();

private:
    bool m_childMode = false;  // the last Start was for the sensors behind the hub
    UpdateTasker* m_hubTasker = nullptr;
    UpdateTasker* m_subTasker = nullptr;
};
