#pragma once

#include <memory>

#include <QString>
#include <QTimer>

#include "ui/settings/SensorSettingsProcedure.h"
#include "ui/settings/SettingsWidget.h"

namespace Ui {
class fasta_settings_widget;
}

// The settings page of a Fasta sensor (DeviceType 2), connected directly or behind a hub: work
// mode, coordinate type, IMU rate, echo type, fan and high sensitivity, a static or dynamic
// address, and the reboot. Polls the sensor's cached state once a second while active. GUI
// thread.
class SettingsWidgetFasta : public SettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetFasta(QString code);
    ~SettingsWidgetFasta() override;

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
    void comboBox_imu_freq_index_changed(int index);
    void comboBox_echo_type_index_changed(int index);
    void comboBox_fan_ctrl_index_changed(int index);
    void OnComboboxHighSensitivityIndexChanged(int index);

private:
    void InitUi();
    void ConnectSignals();
    void DisconnectSignals();
    void ShowStatus();
    void ShowFirmwareException();
    void RefreshControls();
    void ShowDeviceInfo();
    // The page's own labels and combos of ShowDeviceInfo.
    void ShowSettings(const LidarInfo& info);

    QString m_code;
    std::unique_ptr<Ui::fasta_settings_widget> m_ui;
    QTimer m_statusTimer;
    int last_coordinate_index = 0;
    int last_workmode_index = 0;
    int last_imu_freq_index = 0;
    int last_echo_type_index = 0;
    int last_fan_ctrl_index = 0;
    int last_high_sensitivity_index = 0;
    SensorSettingsProcedure m_procedure;
};
