#pragma once

#include <QMainWindow>

// The operator's way into firmware upgrades: lists the connected devices of one mode (sensors,
// or hubs), picks and checks one image per device model, hands the ticked devices to the upgrade
// module and stays locked until every started row has ended. Opened documents and every box and
// file chooser go through the desktop and prompt seams.
// GUI thread. The main window makes one at start-up and keeps it; the devices and the upgrade
// module are the application core's, taken when the window is built (either may be absent).
class UpdateFirmwareWindow : public QMainWindow {
    Q_OBJECT

public:
    // rowPollMs: how often each started row asks the module for its device's progress.
    explicit UpdateFirmwareWindow(int rowPollMs = 500);
    ~UpdateFirmwareWindow() override;

    // Rebuilds the rows for the current mode; rows whose device is still wanted stay as they are,
    // and so does a row whose upgrade runs, until a refresh after its outcome was shown.
    void RefreshDeviceList();
    // Every row reads its device's type and firmware version again.
    void RefreshFirmwareVersions();

private:
    class Internal;
    Internal* m_internal = nullptr;
};
