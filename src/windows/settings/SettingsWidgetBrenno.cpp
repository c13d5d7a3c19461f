/*
 * Builds the Brenno page from three common settings of the shared procedure, each bound to its
 * combo, its last-index field and its slot. It adds the echo-type display that the page keeps for
 * itself.
 */
#include "windows/settings/SettingsWidgetBrenno.h"

#include "ui_SettingsWidgetBrenno.h"

SettingsWidgetBrenno::SettingsWidgetBrenno(QString code)
    : SensorSettingsWidget(std::move(code), SensorSettingsProcedure::AddressRule::ThreeAddresses),
      m_ui(std::make_unique<Ui::settings_widget_brenno>())
{
    InitUi();
}

SettingsWidgetBrenno::~SettingsWidgetBrenno() = default;

void SettingsWidgetBrenno::InitUi()
{
    m_ui->setupUi(this);
    using C = SensorSettingsProcedure::CommonSetting;
    m_procedure.AddCommonSetting(C::CoordinateType, m_ui->comboBox_coordinate_type,
                                 &m_lastCoordinateIndex,
                                 &SettingsWidgetBrenno::comboBox_coordinate_type_index_changed);
    m_procedure.AddCommonSetting(C::WorkMode, m_ui->comboBox_workmode, &m_lastWorkmodeIndex,
                                 &SettingsWidgetBrenno::comboBox_workmode_index_changed);
    m_procedure.AddCommonSetting(C::EchoType, m_ui->comboBox_echo_type, &m_lastEchoTypeIndex,
                                 &SettingsWidgetBrenno::comboBox_echo_type_index_changed);
    // Runs inside the procedure's device-info display, with the sensor info.
    m_procedure.SetDeviceInfoStep([this](const LidarInfo& info) { ShowSettings(info); });
    // Labels handed to the procedure for the firmware-exception case.
    m_procedure.SetFirmwareExceptionClears({m_ui->label_coordinate_type, m_ui->label_echo_type});
    m_procedure.Prepare();
}

void SettingsWidgetBrenno::ShowSettings(const LidarInfo& info)
{
    static const char* const kEchoTexts[] = {"Single First", "Single Strongest", "Dual Return"};
    // Return modes 0 to 2 index the text table, e.g. 2 shows "Dual Return" and selects item 2; any
    // larger value only resets the combo to item 0 and leaves the label as it was.
    if (info.returnMode < 3) {
        m_ui->label_echo_type->setText(QLatin1String(kEchoTexts[info.returnMode]));
        m_ui->comboBox_echo_type->setCurrentIndex(info.returnMode);
    } else {
        m_ui->comboBox_echo_type->setCurrentIndex(0);
    }
}

void SettingsWidgetBrenno::comboBox_coordinate_type_index_changed(int index)
{
    // The combo tells the procedure which registered setting changed.
    m_procedure.ChangeSetting(m_ui->comboBox_coordinate_type, index);
}

void SettingsWidgetBrenno::comboBox_workmode_index_changed(int index)
{
    m_procedure.ChangeWorkMode(index);
}

void SettingsWidgetBrenno::comboBox_echo_type_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_echo_type, index);
}
