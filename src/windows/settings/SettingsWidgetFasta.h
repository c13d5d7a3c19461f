#pragma once

#include <memory>

#include <QString>

#include "windows/settings/SensorSettingsWidget.h"

namespace Ui {
class fasta_settings_widget;
}

// The settings page of a Fasta sensor (DeviceType 2), connected directly or behind a hub: work
// mode, coordinate type, IMU rate, echo type, fan and high sensitivity, a static or dynamic
// address, and the reboot. Polls the sensor's cached state once a second while active. GUI
// thread.
class SettingsWidgetFasta : public SensorSettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetFasta(QString code);
    ~SettingsWidgetFasta() override;

private slots:
    void comboBox_coordinate_type_index_changed(int index);
    void comboBox_workmode_index_changed(int index);
    void comboBox_imu_freq_index_changed(int index);
    void comboBox_echo_type_index_changed(int index);
    void comboBox_fan_ctrl_index_changed(int index);
    void OnComboboxHighSensitivityIndexChanged(int index);

private:
    void InitUi();
    // The page's own labels and combos of ShowDeviceInfo.
    void ShowSettings(const LidarInfo& info);

    std::unique_ptr<Ui::fasta_settings_widget> m_ui;
    int last_coordinate_index = 0;
    int last_workmode_index = 0;
    int last_imu_freq_index = 0;
    int last_echo_type_index = 0;
    int last_fan_ctrl_index = 0;
    int last_high_sensitivity_index = 0;
};
