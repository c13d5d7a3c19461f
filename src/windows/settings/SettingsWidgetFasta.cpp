#include "windows/settings/SettingsWidgetFasta.h"

#include "devices/LidarProxy.h"
#include "windows/settings/sensor_setting_texts.h"
#include "ui_SettingsWidgetFasta.h"

SettingsWidgetFasta::SettingsWidgetFasta(QString code)
    : SensorSettingsWidget(std::move(code), SensorSettingsProcedure::AddressRule::ThreeAddresses),
      m_ui(std::make_unique<Ui::fasta_settings_widget>())
{
    InitUi();
}

SettingsWidgetFasta::~SettingsWidgetFasta() = default;

void SettingsWidgetFasta::InitUi()
{
    m_ui->setupUi(this);
    m_ui->comboBox_workmode->addItems(
        {QStringLiteral("Normal"), QStringLiteral("Power Saving"), QStringLiteral("Standby")});
    m_ui->comboBox_fan_ctrl->addItems({QStringLiteral("OFF"), QStringLiteral("ON")});
    m_ui->comboBox_imu_freq->addItems({QStringLiteral("0Hz"), QStringLiteral("200Hz")});
    m_ui->comboBox_echo_type->addItems({QStringLiteral("Single First"),
                                        QStringLiteral("Single Strongest"),
                                        QStringLiteral("Dual Return")});
    m_ui->comboBox_coordinate_type->addItems(
        {QStringLiteral("Cartesian"), QStringLiteral("Spherical")});
    m_ui->comboBox_high_sensitivity->addItems(
        {QStringLiteral("Disable"), QStringLiteral("Enable")});

    using P = SensorSettingsProcedure;
    m_procedure.AddSetting(
        m_ui->comboBox_coordinate_type, &last_coordinate_index,
        &SettingsWidgetFasta::comboBox_coordinate_type_index_changed,
        [](LidarProxy& proxy, int index) { return proxy.SetCoordinateSystem(index); },
        QLatin1String(P::kCoordinateFailure));
    m_procedure.AddWorkMode(m_ui->comboBox_workmode, &last_workmode_index,
                            &SettingsWidgetFasta::comboBox_workmode_index_changed);
    m_procedure.AddSetting(
        m_ui->comboBox_imu_freq, &last_imu_freq_index,
        &SettingsWidgetFasta::comboBox_imu_freq_index_changed,
        [](LidarProxy& proxy, int index) { return proxy.SetImuRate(index); },
        QLatin1String(P::kImuFailure));
    m_procedure.AddSetting(
        m_ui->comboBox_echo_type, &last_echo_type_index,
        &SettingsWidgetFasta::comboBox_echo_type_index_changed,
        [](LidarProxy& proxy, int index) { return proxy.SetReturnMode(index); },
        QLatin1String(P::kEchoFailure));
    m_procedure.AddSetting(
        m_ui->comboBox_fan_ctrl, &last_fan_ctrl_index,
        &SettingsWidgetFasta::comboBox_fan_ctrl_index_changed,
        [](LidarProxy& proxy, int index) { return proxy.SetFan(index != 0); },
        QLatin1String(P::kFanFailure));
    m_procedure.AddSetting(
        m_ui->comboBox_high_sensitivity, &last_high_sensitivity_index,
        &SettingsWidgetFasta::OnComboboxHighSensitivityIndexChanged,
        [](LidarProxy& proxy, int index) { return proxy.SetHighSensitivity(index == 1); },
        QLatin1String(P::kHighSensitivityFailure));
    m_procedure.SetDeviceTypeText(&FastaPageTypeText);
    m_procedure.SetDeviceInfoStep([this](const LidarInfo& info) { ShowSettings(info); });
    m_procedure.SetFirmwareExceptionClears({m_ui->label_imu_freq, m_ui->label_coordinate_type,
                                            m_ui->label_echo_type, m_ui->label_fan_ctrl});
    m_procedure.Prepare();
}

void SettingsWidgetFasta::ShowSettings(const LidarInfo& info)
{
    ShowFanEchoImu(info, *m_ui->label_fan_ctrl, *m_ui->comboBox_fan_ctrl, *m_ui->label_echo_type,
                   *m_ui->comboBox_echo_type, *m_ui->label_imu_freq, *m_ui->comboBox_imu_freq);
    if (info.highSensitivity == 0) {
        m_ui->label_high_sensitivity->setText(QStringLiteral("Disable"));
        m_ui->comboBox_high_sensitivity->setCurrentIndex(0);
    } else if (info.highSensitivity == 1) {
        m_ui->label_high_sensitivity->setText(QStringLiteral("Enable"));
        m_ui->comboBox_high_sensitivity->setCurrentIndex(1);
    } else {
        m_ui->label_high_sensitivity->setText(QStringLiteral("Undefined"));
        m_ui->comboBox_high_sensitivity->setCurrentIndex(0);
    }
}

void SettingsWidgetFasta::comboBox_coordinate_type_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_coordinate_type, index);
}

void SettingsWidgetFasta::comboBox_workmode_index_changed(int index)
{
    m_procedure.ChangeWorkMode(index);
}

void SettingsWidgetFasta::comboBox_imu_freq_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_imu_freq, index);
}

void SettingsWidgetFasta::comboBox_echo_type_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_echo_type, index);
}

void SettingsWidgetFasta::comboBox_fan_ctrl_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_fan_ctrl, index);
}

void SettingsWidgetFasta::OnComboboxHighSensitivityIndexChanged(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_high_sensitivity, index);
}
