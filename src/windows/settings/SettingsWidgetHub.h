#pragma once

#include <array>
#include <memory>

#include <QMetaObject>
#include <QString>
#include <QTimer>

#include "windows/settings/SettingsWidget.h"

class DeviceHub;
class QCheckBox;
class QLineEdit;

namespace Ui {
class hub_settings_widget;
}

// The settings page of a hub, DeviceType 0 and 4 alike: the hub's status, the power of its nine
// sensor slots, its coordinate system, its address on the fixed 192.168.1.x network, and the
// reboot. It works on the hub object itself, looked up anew by its code for every operation,
// and never on the sensors behind it. Polls the hub's cached state once a second while
// active. GUI thread.
class SettingsWidgetHub : public SettingsWidget {
    Q_OBJECT

public:
    explicit SettingsWidgetHub(QString code);
    ~SettingsWidgetHub() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void Activate() override;
    void Deactivate() override;

private slots:
    void MsgUpdateStateTimeoutHandle();
    void on_pushButton_set_ip_confirm_clicked();
    void on_radioButton_dynamic_ip_clicked();
    void on_radioButton_static_ip_clicked();
    void on_checkBox_slot_power_1_clicked();
    void on_checkBox_slot_power_2_clicked();
    void on_checkBox_slot_power_3_clicked();
    void on_checkBox_slot_power_4_clicked();
    void on_checkBox_slot_power_5_clicked();
    void on_checkBox_slot_power_6_clicked();
    void on_checkBox_slot_power_7_clicked();
    void on_checkBox_slot_power_8_clicked();
    void on_checkBox_slot_power_9_clicked();
    void on_pushButton_reboot_clicked();
    void comboBox_coordinate_type_index_changed(int index);

private:
    void InitUi();
    void ShowStatus();
    void RefreshControls();
    void ShowDeviceInfo();
    // The hub of the page's code now, or null.
    DeviceHub* Hub() const;
    void ConnectCoordinate();
    void DisconnectCoordinate();
    // Switches slot n (1..9) as its box now says; a refusal flips the box back.
    void SlotPowerClicked(int n);
    void ClearAndDisableOctets();
    void ApplyStaticPreset();

    QString m_code;
    std::unique_ptr<Ui::hub_settings_widget> m_ui;
    QTimer m_statusTimer;
    int last_coordinate_index = 0;
    std::array<QCheckBox*, 9> m_slotBoxes{};
    std::array<QLineEdit*, 12> m_octets{};
    QMetaObject::Connection m_coordinateConnection;
};
