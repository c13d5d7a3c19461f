/*
 * Builds the Fasta page entirely from common settings of the shared procedure: six combos, each
 * tied to its last-index field and slot. The page also supplies its own device-type text and a
 * device-info step for fan, echo, IMU and high sensitivity. The slots forward each changed index
 * to the procedure with the combo it came from.
 */
#include "windows/settings/SettingsWidgetFasta.h"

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
    using C = SensorSettingsProcedure::CommonSetting;
    // The order of these calls is the order the settings are registered in the procedure.
    m_procedure.AddCommonSetting(C::CoordinateType, m_ui->comboBox_coordinate_type,
                                 &last_coordinate_index,
                                 &SettingsWidgetFasta::comboBox_coordinate_type_index_changed);
    m_procedure.AddCommonSetting(C::WorkMode, m_ui->comboBox_workmode, &last_workmode_index,
                                 &SettingsWidgetFasta::comboBox_workmode_index_changed);
    m_procedure.AddCommonSetting(C::ImuRate, m_ui->comboBox_imu_freq, &last_imu_freq_index,
                                 &SettingsWidgetFasta::comboBox_imu_freq_index_changed);
    m_procedure.AddCommonSetting(C::EchoType, m_ui->comboBox_echo_type, &last_echo_type_index,
                                 &SettingsWidgetFasta::comboBox_echo_type_index_changed);
    m_procedure.AddCommonSetting(C::Fan, m_ui->comboBox_fan_ctrl, &last_fan_ctrl_index,
                                 &SettingsWidgetFasta::comboBox_fan_ctrl_index_changed);
    m_procedure.AddCommonSetting(C::HighSensitivity, m_ui->comboBox_high_sensitivity,
                                 &last_high_sensitivity_index,
                                 &SettingsWidgetFasta::OnComboboxHighSensitivityIndexChanged);
    // FastaPageTypeText comes from sensor_setting_texts.h and is handed over by address as this
    // page's device-type text.
    m_procedure.SetDeviceTypeText(&FastaPageTypeText);
    m_procedure.SetDeviceInfoStep([this](const LidarInfo& info) { ShowSettings(info); });
    // Four labels, including the fan, are handed over for the firmware-exception case.
    m_procedure.SetFirmwareExceptionClears({m_ui->label_imu_freq, m_ui->label_coordinate_type,
                                            m_ui->label_echo_type, m_ui->label_fan_ctrl});
    m_procedure.Prepare();
}

void SettingsWidgetFasta::ShowSettings(const LidarInfo& info)
{
    // The shared helper gets each label and combo pair by reference and fills fan, echo and IMU
    // from the same info.
    ShowFanEchoImu(info, *m_ui->label_fan_ctrl, *m_ui->comboBox_fan_ctrl, *m_ui->label_echo_type,
                   *m_ui->comboBox_echo_type, *m_ui->label_imu_freq, *m_ui->comboBox_imu_freq);
    // Each branch sets label and combo together; any value but 0 or 1 shows Undefined and selects
    // Disable.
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

// Each slot hands the procedure its combo, which picks the setting registered for it in InitUi.
void SettingsWidgetFasta::comboBox_coordinate_type_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_coordinate_type, index);
}

void SettingsWidgetFasta::comboBox_workmode_index_changed(int index)
{
    // Work mode has its own entry point in the procedure rather than ChangeSetting.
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
