#pragma once

#include <memory>

#include <QString>
#include <QTimer>

#include "ui/settings/SensorSettingsProcedure.h"
#include "ui/settings/SettingsWidget.h"

namespace Ui {
class settings_widget_dovra;
}

// The settings page of a Dovra sensor (DeviceType 7), connected directly or behind a hub: work
// mode, echo type, coordinate type, IMU rate, scan pattern and high sensitivity, the IP
// configuration and the reboot. Polls the sensor's cached state once a second while active.
// GUI thread.
class SettingsWidgetDovra : public SettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetDovra(QString code);
    ~SettingsWidgetDovra() override;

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
    void comboBox_repetitive_index_changed(int index);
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
    std::unique_ptr<Ui::settings_widget_dovra> m_ui;
    QTimer m_statusTimer;
    int m_lastCoordinateIndex = 0;
    int m_lastWorkmodeIndex = 0;
    int m_lastImuFreqIndex = 0;
    int m_lastEchoTypeIndex = 0;
    int m_lastRepetitiveIndex = 0;
    int m_lastHighSensitivityIndex = 0;
    SensorSettingsProcedure m_procedure;
};
