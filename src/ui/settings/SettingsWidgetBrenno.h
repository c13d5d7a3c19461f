#pragma once

#include <memory>

#include <QString>
#include <QTimer>

#include "ui/settings/SensorSettingsProcedure.h"
#include "ui/settings/SettingsWidget.h"

namespace Ui {
class settings_widget_brenno;
}

// The settings page of a Brenno sensor (DeviceType 6), connected directly or behind a hub: work
// mode, three echo modes and the coordinate type, the IP configuration and the reboot. Polls the
// sensor's cached state once a second while active. GUI thread.
class SettingsWidgetBrenno : public SettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetBrenno(QString code);
    ~SettingsWidgetBrenno() override;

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
    void comboBox_echo_type_index_changed(int index);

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
    std::unique_ptr<Ui::settings_widget_brenno> m_ui;
    QTimer m_statusTimer;
    int m_lastCoordinateIndex = 0;
    int m_lastWorkmodeIndex = 0;
    int m_lastEchoTypeIndex = 0;
    SensorSettingsProcedure m_procedure;
};
