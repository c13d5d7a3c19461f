#pragma once

#include <memory>

#include <QString>

#include "windows/settings/SensorSettingsWidget.h"

namespace Ui {
class settings_widget_dovra;
}

// The settings page of a Dovra sensor (DeviceType 7), connected directly or behind a hub: work
// mode, echo type, coordinate type, IMU rate, scan pattern and high sensitivity, the IP
// configuration and the reboot. Polls the sensor's cached state once a second while active.
// GUI thread.
class SettingsWidgetDovra : public SensorSettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetDovra(QString code);
    ~SettingsWidgetDovra() override;

private slots:
    void comboBox_coordinate_type_index_changed(int index);
    void comboBox_workmode_index_changed(int index);
    void comboBox_imu_freq_index_changed(int index);
    void comboBox_echo_type_index_changed(int index);
    void comboBox_repetitive_index_changed(int index);
    void OnComboboxHighSensitivityIndexChanged(int index);

private:
    void InitUi();
    // The page's own labels and combos of ShowDeviceInfo.
    void ShowSettings(const LidarInfo& info);

    std::unique_ptr<Ui::settings_widget_dovra> m_ui;
    int m_lastCoordinateIndex = 0;
    int m_lastWorkmodeIndex = 0;
    int m_lastImuFreqIndex = 0;
    int m_lastEchoTypeIndex = 0;
    int m_lastRepetitiveIndex = 0;
    int m_lastHighSensitivityIndex = 0;
};
