#pragma once

#include <memory>

#include <QString>

#include "windows/settings/SensorSettingsWidget.h"

namespace Ui {
class settings_widget_brenno;
}

// The settings page of a Brenno sensor (DeviceType 6), connected directly or behind a hub: work
// mode, three echo modes and the coordinate type, the IP configuration and the reboot. Polls the
// sensor's cached state once a second while active. GUI thread.
class SettingsWidgetBrenno : public SensorSettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetBrenno(QString code);
    ~SettingsWidgetBrenno() override;

private slots:
    void comboBox_coordinate_type_index_changed(int index);
    void comboBox_workmode_index_changed(int index);
    void comboBox_echo_type_index_changed(int index);

private:
    void InitUi();
    // The page's own labels and combos of ShowDeviceInfo.
    void ShowSettings(const LidarInfo& info);

    std::unique_ptr<Ui::settings_widget_brenno> m_ui;
    int m_lastCoordinateIndex = 0;
    int m_lastWorkmodeIndex = 0;
    int m_lastEchoTypeIndex = 0;
};
