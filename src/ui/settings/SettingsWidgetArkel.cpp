/*
 * Builds the Arkel page from its generated form and hands nearly all of its work to a
 * SensorSettingsProcedure. InitUi fills the combos and registers each with the call that writes
 * its index to the sensor. Every slot and hook forwards to the procedure, whose device-info step
 * calls ShowSettings. Activate starts a status poll that runs until Deactivate or destruction
 * stops it.
 */
#include "ui/settings/SettingsWidgetArkel.h"

#include "devices/LidarProxy.h"
#include "ui_SettingsWidgetArkel.h"

namespace {
// Period of the status poll in milliseconds: one ShowStatus call a second while the page is
// active.
constexpr int kStatusIntervalMs = 1000;
}

// m_procedure is declared after m_code and the last-index fields, so everything it is handed is
// already built when it is constructed.
SettingsWidgetArkel::SettingsWidgetArkel(QString code)
    : m_code(std::move(code)),
      m_ui(std::make_unique<Ui::settings_widget_arkel>()),
      m_procedure(this, m_code, SensorSettingsProcedure::AddressRule::ArkelLastOctet)
{
    m_statusTimer.setInterval(kStatusIntervalMs);
    connect(&m_statusTimer, &QTimer::timeout, this,
            &SettingsWidgetArkel::MsgUpdateStateTimeoutHandle);
    InitUi();
}

SettingsWidgetArkel::~SettingsWidgetArkel()
{
    m_statusTimer.stop();
}

void SettingsWidgetArkel::InitUi()
{
    m_ui->setupUi(this);
    // The order of each item list fixes the index the registered call receives: in the fan and
    // rain/fog combos 0 is OFF and 1 is ON, so choosing ON calls SetFan(true) or
    // SetRainFogSuppression(true).
    m_ui->comboBox_workmode->addItems(
        {QStringLiteral("Normal"), QStringLiteral("Power Saving"), QStringLiteral("Standby")});
    m_ui->comboBox_fan_ctrl->addItems({QStringLiteral("OFF"), QStringLiteral("ON")});
    m_ui->comboBox_rain_suppression->addItems({QStringLiteral("OFF"), QStringLiteral("ON")});
    m_ui->comboBox_coordinate_type->addItems(
        {QStringLiteral("Cartesian"), QStringLiteral("Spherical")});

    using P = SensorSettingsProcedure;
    // The coordinate index goes to the sensor as is: 0 for Cartesian, 1 for Spherical.
    m_procedure.AddSetting(
        m_ui->comboBox_coordinate_type, &last_coordinate_index,
        &SettingsWidgetArkel::comboBox_coordinate_type_index_changed,
        [](LidarProxy& proxy, int index) { return proxy.SetCoordinateSystem(index); },
        QLatin1String(P::kCoordinateFailure));
    m_procedure.AddWorkMode(m_ui->comboBox_workmode, &last_workmode_index,
                            &SettingsWidgetArkel::comboBox_workmode_index_changed);
    m_procedure.AddSetting(
        m_ui->comboBox_rain_suppression, &last_rain_suppression_index,
        &SettingsWidgetArkel::comboBox_rain_suppression_index_changed,
        [](LidarProxy& proxy, int index) { return proxy.SetRainFogSuppression(index != 0); },
        QLatin1String(P::kRainFogFailure));
    m_procedure.AddSetting(
        m_ui->comboBox_fan_ctrl, &last_fan_ctrl_index,
        &SettingsWidgetArkel::comboBox_fan_ctrl_index_changed,
        [](LidarProxy& proxy, int index) { return proxy.SetFan(index != 0); },
        QLatin1String(P::kFanFailure));
    m_procedure.SetDeviceInfoStep([this](const LidarInfo& info) { ShowSettings(info); });
    m_procedure.SetFirmwareExceptionClears(
        {m_ui->label_rain_suppression, m_ui->label_coordinate_type});
    // Prepare runs only after every setting, the device-info step and the exception labels are
    // registered.
    m_procedure.Prepare();
}

void SettingsWidgetArkel::ShowSettings(const LidarInfo& info)
{
    // A fan value other than 0 or 1 leaves the label's earlier text while the combo falls back to
    // index 0; fan 2, for example, keeps the old label and shows OFF in the combo.
    if (info.fan == 0) {
        m_ui->label_fan_ctrl->setText(QStringLiteral("OFF"));
    } else if (info.fan == 1) {
        m_ui->label_fan_ctrl->setText(QStringLiteral("ON"));
    }
    m_ui->comboBox_fan_ctrl->setCurrentIndex(info.fan == 1 ? 1 : 0);
    m_ui->comboBox_rain_suppression->setCurrentIndex(info.rainFog ? 1 : 0);
    m_ui->label_rain_suppression->setText(info.rainFog ? QStringLiteral("ON")
                                                       : QStringLiteral("OFF"));
}

bool SettingsWidgetArkel::eventFilter(QObject* watched, QEvent* event)
{
    // The procedure sees every event first, but only the base class decides whether the event is
    // consumed.
    m_procedure.FilterOctetKey(watched, event);
    return SettingsWidget::eventFilter(watched, event);
}

void SettingsWidgetArkel::Activate()
{
    // Showing the status once before the timer starts fills the page at once instead of a second
    // later.
    RefreshControls();
    ShowStatus();
    m_statusTimer.start();
}

void SettingsWidgetArkel::Deactivate()
{
    m_statusTimer.stop();
}

void SettingsWidgetArkel::MsgUpdateStateTimeoutHandle()
{
    ShowStatus();
}

void SettingsWidgetArkel::ConnectSignals()
{
    m_procedure.ConnectSignals();
}

void SettingsWidgetArkel::DisconnectSignals()
{
    m_procedure.DisconnectSignals();
}

void SettingsWidgetArkel::RefreshControls()
{
    m_procedure.RefreshControls();
}

void SettingsWidgetArkel::ShowDeviceInfo()
{
    m_procedure.ShowDeviceInfo();
}

void SettingsWidgetArkel::ShowFirmwareException()
{
    m_procedure.ShowFirmwareException();
}

void SettingsWidgetArkel::ShowStatus()
{
    m_procedure.ShowStatus();
}

void SettingsWidgetArkel::on_radioButton_dynamic_ip_clicked()
{
    m_procedure.DynamicIpClicked();
}

void SettingsWidgetArkel::on_radioButton_static_ip_clicked()
{
    m_procedure.StaticIpClicked();
}

void SettingsWidgetArkel::on_pushButton_set_ip_confirm_clicked()
{
    m_procedure.ConfirmIp();
}

void SettingsWidgetArkel::on_pushButton_reboot_clicked()
{
    m_procedure.Reboot();
}

void SettingsWidgetArkel::comboBox_coordinate_type_index_changed(int index)
{
    // Passing the combo lets the procedure find the setting registered for it in InitUi.
    m_procedure.ChangeSetting(m_ui->comboBox_coordinate_type, index);
}

void SettingsWidgetArkel::comboBox_workmode_index_changed(int index)
{
    m_procedure.ChangeWorkMode(index);
}

void SettingsWidgetArkel::comboBox_rain_suppression_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_rain_suppression, index);
}

void SettingsWidgetArkel::comboBox_fan_ctrl_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_fan_ctrl, index);
}
