#pragma once

#include <QString>
#include <QTimer>

#include "windows/settings/SensorSettingsProcedure.h"
#include "windows/settings/SettingsWidget.h"

// The base of the sensor pages (every page but the hub's): the sensor's code, the procedure
// that does what every sensor page does alike, the once-a-second poll of the sensor's cached
// state while the page is active, and the steps and slots that only hand over to the
// procedure. A page builds its form, adds its combos and its own fill step to m_procedure and
// calls Prepare, in its constructor. The IP and reboot buttons reach their slots here by
// their object names. GUI thread.
class SensorSettingsWidget : public SettingsWidget {
    Q_OBJECT

public:
    ~SensorSettingsWidget() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void Activate() override;
    void Deactivate() override;

protected:
    SensorSettingsWidget(QString code, SensorSettingsProcedure::AddressRule rule);

    void ConnectSignals();
    void DisconnectSignals();
    void ShowStatus();
    void ShowFirmwareException();
    void RefreshControls();
    void ShowDeviceInfo();

    const QString m_code;
    SensorSettingsProcedure m_procedure;

private slots:
    void MsgUpdateStateTimeoutHandle();
    void on_radioButton_dynamic_ip_clicked();
    void on_radioButton_static_ip_clicked();
    void on_pushButton_set_ip_confirm_clicked();
    void on_pushButton_reboot_clicked();

private:
    QTimer m_statusTimer;
};
