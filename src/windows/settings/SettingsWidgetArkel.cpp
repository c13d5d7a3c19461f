/*
 * Builds the Arkel page on top of SensorSettingsWidget. It fills the combos and registers each one
 * with the shared procedure, together with the proxy call that applies it and the text shown when
 * that call fails. It also adds the page's own part of the device-info display. The slots only
 * hand the changed index on to the procedure.
 */
#include "windows/settings/SettingsWidgetArkel.h"

#include "devices/LidarProxy.h"
#include "ui_SettingsWidgetArkel.h"

SettingsWidgetArkel::SettingsWidgetArkel(QString code)
    : SensorSettingsWidget(std::move(code), SensorSettingsProcedure::AddressRule::ArkelLastOctet),
      m_ui(std::make_unique<Ui::settings_widget_arkel>())
{
    InitUi();
}

SettingsWidgetArkel::~SettingsWidgetArkel() = default;

void SettingsWidgetArkel::InitUi()
{
    m_ui->setupUi(this);
    // The item order fixes the index the procedure sends: for the fan and rain/fog combos 0 is OFF
    // and 1 is ON.
    m_ui->comboBox_workmode->addItems(
        {QStringLiteral("Normal"), QStringLiteral("Power Saving"), QStringLiteral("Standby")});
    m_ui->comboBox_fan_ctrl->addItems({QStringLiteral("OFF"), QStringLiteral("ON")});
    m_ui->comboBox_rain_suppression->addItems({QStringLiteral("OFF"), QStringLiteral("ON")});
    m_ui->comboBox_coordinate_type->addItems(
        {QStringLiteral("Cartesian"), QStringLiteral("Spherical")});

    using P = SensorSettingsProcedure;
    // Each lambda turns the combo index into a proxy call; the two switches send index != 0, so
    // any nonzero index means on.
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
    // The procedure calls this step with the sensor info so the page can fill the fields only it
    // has.
    m_procedure.SetDeviceInfoStep([this](const LidarInfo& info) { ShowSettings(info); });
    // These labels are handed to the procedure for the firmware-exception case.
    m_procedure.SetFirmwareExceptionClears(
        {m_ui->label_rain_suppression, m_ui->label_coordinate_type});
    // Prepare comes after every registration above, once the combos hold their items.
    m_procedure.Prepare();
}

void SettingsWidgetArkel::ShowSettings(const LidarInfo& info)
{
    // A fan value other than 0 or 1 leaves the label as it was, while the combo still falls back
    // to OFF.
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

void SettingsWidgetArkel::comboBox_coordinate_type_index_changed(int index)
{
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
