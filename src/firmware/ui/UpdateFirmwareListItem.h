#pragma once

#include <memory>

#include <QMainWindow>
#include <QString>
#include <QTimer>

namespace Ui {
class update_firmware_list_item_widget;
}

// One device row of the upgrade window: the device's code, model, firmware version, and, once
// its upgrade has been started, the progress the upgrade module reports, polled every pollMs
// until the upgrade ends. The tick selects the device for the next upgrade.
// GUI thread. Built without parent; the window's list owns it. The devices and the module are
// the application core's, looked up at each use.
class UpdateFirmwareListItem : public QMainWindow {
    Q_OBJECT

public:
    explicit UpdateFirmwareListItem(const QString& code, int pollMs = 500);
    ~UpdateFirmwareListItem() override;

    bool IsChecked() const;
    // Only while the tick is enabled.
    void SetChecked(bool checked);
    // Starts a polling run unless one is running.
    void StartPolling();
    bool IsPolling() const { return m_timer.isActive(); }
    // Reads type and version again; the model name stays as drawn at construction.
    void RefreshDeviceInfo();

    const QString& GetCode() const { return m_code; }
    // -1 when the code is neither a connected device nor has a proxy.
    int GetDeviceType() const { return m_deviceType; }

public slots:
    void UpdateTimeoutHandle();

signals:
    // Once at the end of each polling run.
    void MsgUpdateFinished();

private:
    QString ReadDeviceInfo();

    int m_deviceType = -1;
    std::unique_ptr<Ui::update_firmware_list_item_widget> m_ui;
    QString m_code;
    QTimer m_timer;
};

// The model name a row shows for a device type; "Type Error" for any type without one.
QString FirmwareRowModelName(int deviceType);
