#pragma once

#include <QObject>

class QTimer;

// The firmware upgrade module, in the least form the device manager needs until firmware
// upgrade is built: it holds no upgrade handlers and its progress poll timer does not run.
// GUI thread.
class UpdateFirmwareModule : public QObject {
    Q_OBJECT

public:
    explicit UpdateFirmwareModule(int progressPollMs = 1000);
    ~UpdateFirmwareModule() override;

    // Brings the per-device upgrade handlers in line with the device manager's connected
    // devices. With no upgrade handler kinds in this build there is nothing to create or delete.
    void RefreshHandlers();

private:
    QTimer* m_progressTimer = nullptr;
};
