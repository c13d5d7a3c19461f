/*
 * Builds the settings page for a standard sensor on top of the shared sensor-settings procedure.
 * The constructor registers each combo box with the procedure, together with the member holding
 * its last index and its change handler, then sets the type-name table, the device-info step and
 * the labels to clear, and finally calls Prepare. Device records come back through the info step
 * into ShowSettings, which fills the fan, echo, IMU and scan-pattern texts. Each combo handler
 * only forwards the new index to the procedure. Work mode has its own call; the other settings
 * share ChangeSetting.
 */
#include "windows/settings/SettingsWidgetStdLidar.h"

#include "windows/settings/sensor_setting_texts.h"
#include "ui_SettingsWidgetStdLidar.h"

SettingsWidgetStdLidar::SettingsWidgetStdLidar(QString code)
    : SensorSettingsWidget(std::move(code), SensorSettingsProcedure::AddressRule::ThreeAddresses),
      m_ui(std::make_unique<Ui::lidar_settings_widget>())
{
    // InitUi dereferences m_ui, so it must run here in the body, after the initializer list has
    // created the form object.
    InitUi();
}

SettingsWidgetStdLidar::~SettingsWidgetStdLidar() = default;

void SettingsWidgetStdLidar::InitUi()
{
    m_ui->setupUi(this);
    using C = SensorSettingsProcedure::CommonSetting;
    // Each registration pairs a combo with the address of the member that remembers its last index
    // and with the slot that handles its changes, so these members must live as long as the
    // procedure.
    m_procedure.AddCommonSetting(C::CoordinateType, m_ui->comboBox_coordinate_type,
                                 &last_coordinate_index,
                                 &SettingsWidgetStdLidar::comboBox_coordinate_type_index_changed);
    m_procedure.AddCommonSetting(C::WorkMode, m_ui->comboBox_workmode, &last_workmode_index,
                                 &SettingsWidgetStdLidar::comboBox_workmode_index_changed);
    m_procedure.AddCommonSetting(C::ImuRate, m_ui->comboBox_imu_freq, &last_imu_freq_index,
                                 &SettingsWidgetStdLidar::comboBox_imu_freq_index_changed);
    m_procedure.AddCommonSetting(C::EchoType, m_ui->comboBox_echo_type, &last_echo_type_index,
                                 &SettingsWidgetStdLidar::comboBox_echo_type_index_changed);
    m_procedure.AddCommonSetting(C::Fan, m_ui->comboBox_fan_ctrl, &last_fan_ctrl_index,
                                 &SettingsWidgetStdLidar::comboBox_fan_ctrl_index_changed);
    // The type label uses StdPageTypeText, so only DeviceType 3 and 5 get a name on this page;
    // every other type reads "Type Error".
    m_procedure.SetDeviceTypeText(&StdPageTypeText);
    // The lambda captures this, so the page's own ShowSettings fills the page-specific labels from
    // each record the procedure passes in.
    m_procedure.SetDeviceInfoStep([this](const LidarInfo& info) { ShowSettings(info); });
    m_procedure.SetFirmwareExceptionClears({m_ui->label_imu_freq, m_ui->label_coordinate_type,
                                            m_ui->label_echo_type, m_ui->label_fan_ctrl});
    // Prepare comes last, after every setting, text, step and label list above has been
    // registered.
    m_procedure.Prepare();
    // The scan pattern cannot be set from this page; its row stays hidden for good.
    for (QWidget* w :
         {static_cast<QWidget*>(m_ui->label_8),
          static_cast<QWidget*>(m_ui->comboBox_repetitive_scan),
          static_cast<QWidget*>(m_ui->label_5), static_cast<QWidget*>(m_ui->label_25)}) {
        w->hide();
    }
}

void SettingsWidgetStdLidar::ShowSettings(const LidarInfo& info)
{
    ShowFanEchoImu(info, *m_ui->label_fan_ctrl, *m_ui->comboBox_fan_ctrl, *m_ui->label_echo_type,
                   *m_ui->comboBox_echo_type, *m_ui->label_imu_freq, *m_ui->comboBox_imu_freq);
    // label_repetitive_scan is not among the hidden widgets, so the pattern still shows as
    // read-only text. A scanPattern other than 0 or 1 leaves the label's earlier text in place.
    if (info.scanPattern == 0) {
        m_ui->label_repetitive_scan->setText(QStringLiteral("No Repetitive"));
    } else if (info.scanPattern == 1) {
        m_ui->label_repetitive_scan->setText(QStringLiteral("Repetitive"));
    }
}

// Passing the combo itself lets one ChangeSetting call serve coordinate type, IMU rate, echo type
// and fan alike.
void SettingsWidgetStdLidar::comboBox_coordinate_type_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_coordinate_type, index);
}

void SettingsWidgetStdLidar::comboBox_workmode_index_changed(int index)
{
    // Work mode is the only setting that goes through ChangeWorkMode instead of ChangeSetting.
    m_procedure.ChangeWorkMode(index);
}

void SettingsWidgetStdLidar::comboBox_imu_freq_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_imu_freq, index);
}

void SettingsWidgetStdLidar::comboBox_echo_type_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_echo_type, index);
}

void SettingsWidgetStdLidar::comboBox_fan_ctrl_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_fan_ctrl, index);
}
