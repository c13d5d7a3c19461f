#pragma once

#include <memory>

#include <QString>

#include "windows/settings/SensorSettingsWidget.h"

namespace Ui {
class settings_widget_arkel;
}

// The settings page of an Arkel sensor (DeviceType 1), connected directly or behind a hub: work
// mode, coordinate type, rain/fog suppression and fan control, one editable address on the
// fixed 192.168.1.x network, and the reboot. Polls the sensor's cached state once a second
// while active. GUI thread.
class SettingsWidgetArkel : public SensorSettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetArkel(QString code);
    ~SettingsWidgetArkel() override;

private slots:
    void comboBox_coordinate_type_index_changed(int index);
    void comboBox_workmode_index_changed(int index);
    void comboBox_rain_suppression_index_changed(int index);
    void comboBox_fan_ctrl_index_changed(int index);

private:
    void InitUi();
    // The page's own labels and combos of ShowDeviceInfo.
    void ShowSettings(const LidarInfo& info);

    std::unique_ptr<Ui::settings_widget_arkel> m_ui;
    int last_coordinate_index = 0;
    int last_workmode_index = 0;
    int last_rain_suppression_index = 0;
    int last_fan_ctrl_index = 0;
};
