#pragma once

#include <memory>

#include <QString>
#include <QTimer>

#include "ui/settings/SensorSettingsProcedure.h"
#include "ui/settings/SettingsWidget.h"

namespace Ui {
class settings_widget_arkel;
}

// The settings page of an Arkel sensor (DeviceType 1), connected directly or behind a hub: work
// mode, coordinate type, rain/fog suppression and fan control, one editable address on the
// fixed 192.168.1.x network, and the reboot. Polls the sensor's cached state once a second
// while active. GUI thread.
class SettingsWidgetArkel : public SettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetArkel(QString code);
    ~SettingsWidgetArkel() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void Activate() override;
    void Deactivate() override;

private slots:
    void MsgUpdateStateTimeoutHandle();
    void on_radioButton_dynamic_ip_clicked();
    void on_radioButton_static_ip_clicked();
    void on_pushButton_set_ip_confirm_clicked();
    void on_pushButton_reboot_clicked();
    void comboBox_coordinate_type_index_changed(int index);
    void comboBox_workmode_index_changed(int index);
    void comboBox_rain_suppression_index_changed(int index);
    void comboBox_fan_ctrl_index_changed(int index);

private:
    void InitUi();
    void ConnectSignals();
    void DisconnectSignals();
    void RefreshControls();
    void ShowDeviceInfo();
    void ShowFirmwareException();
    void ShowStatus();
    // The page's own labels and combos of ShowDeviceInfo.
    void ShowSettings(const LidarInfo& info);

    QString m_code;
    std::unique_ptr<Ui::settings_widget_arkel> m_ui;
    QTimer m_statusTimer;
    int last_coordinate_index = 0;
    int last_workmode_index = 0;
    int last_rain_suppression_index = 0;
    int last_fan_ctrl_index = 0;
    SensorSettingsProcedure m_procedure;
};
