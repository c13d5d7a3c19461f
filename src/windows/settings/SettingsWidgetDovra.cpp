/*
 * Builds the Dovra page from six combos filled with fixed items. Five of them are registered with
 * the shared procedure through a proxy lambda and a failure text, and the work mode through
 * AddWorkMode. A device-info step fills the labels and combos only this page has. Each slot
 * forwards the new index to the procedure, naming the combo that changed.
 */
#include "windows/settings/SettingsWidgetDovra.h"

#include "devices/LidarProxy.h"
#include "ui_SettingsWidgetDovra.h"

SettingsWidgetDovra::SettingsWidgetDovra(QString code)
    : SensorSettingsWidget(std::move(code), SensorSettingsProcedure::AddressRule::ThreeAddresses),
      m_ui(std::make_unique<Ui::settings_widget_dovra>())
{
    InitUi();
}

SettingsWidgetDovra::~SettingsWidgetDovra() = default;

void SettingsWidgetDovra::InitUi()
{
    m_ui->setupUi(this);
    // Item order is the index the lambdas below send, e.g. echo type 3 is Triple Return and IMU 1
    // is 200Hz.
    m_ui->comboBox_workmode->addItems(
        {QStringLiteral("Normal"), QStringLiteral("Power Saving"), QStringLiteral("Standby")});
    m_ui->comboBox_echo_type->addItems(
        {QStringLiteral("Single First"), QStringLiteral("Single Strongest"),
         QStringLiteral("Dual Return"), QStringLiteral("Triple Return")});
    m_ui->comboBox_coordinate_type->addItems(
        {QStringLiteral("Cartesian"), QStringLiteral("Spherical")});
    m_ui->comboBox_imu_freq->addItems({QStringLiteral("0Hz"), QStringLiteral("200Hz")});
    m_ui->comboBox_repetitive_scan->addItems(
        {QStringLiteral("No Repetitive"), QStringLiteral("Repetitive")});
    m_ui->comboBox_high_sensitivity->addItems(
        {QStringLiteral("Disable"), QStringLiteral("Enable")});

    using P = SensorSettingsProcedure;
    // Coordinate, IMU and echo indexes go to the proxy unchanged.
    m_procedure.AddSetting(
        m_ui->comboBox_coordinate_type, &m_lastCoordinateIndex,
        &SettingsWidgetDovra::comboBox_coordinate_type_index_changed,
        [](LidarProxy& proxy, int index) { return proxy.SetCoordinateSystem(index); },
        QLatin1String(P::kCoordinateFailure));
    m_procedure.AddWorkMode(m_ui->comboBox_workmode, &m_lastWorkmodeIndex,
                            &SettingsWidgetDovra::comboBox_workmode_index_changed);
    m_procedure.AddSetting(
        m_ui->comboBox_imu_freq, &m_lastImuFreqIndex,
        &SettingsWidgetDovra::comboBox_imu_freq_index_changed,
        [](LidarProxy& proxy, int index) { return proxy.SetImuRate(index); },
        QLatin1String(P::kImuFailure));
    m_procedure.AddSetting(
        m_ui->comboBox_echo_type, &m_lastEchoTypeIndex,
        &SettingsWidgetDovra::comboBox_echo_type_index_changed,
        [](LidarProxy& proxy, int index) { return proxy.SetReturnMode(index); },
        QLatin1String(P::kEchoFailure));
    // The scan pattern is squashed to 0 or 1, so any nonzero index means repetitive.
    m_procedure.AddSetting(
        m_ui->comboBox_repetitive_scan, &m_lastRepetitiveIndex,
        &SettingsWidgetDovra::comboBox_repetitive_index_changed,
        [](LidarProxy& proxy, int index) { return proxy.SetScanPattern(index != 0 ? 1 : 0); },
        QLatin1String(P::kScanPatternFailure));
    // High sensitivity is 1 only for index 1; every other index sends 0.
    m_procedure.AddSetting(
        m_ui->comboBox_high_sensitivity, &m_lastHighSensitivityIndex,
        &SettingsWidgetDovra::OnComboboxHighSensitivityIndexChanged,
        [](LidarProxy& proxy, int index) { return proxy.SetHighSensitivity(index == 1 ? 1 : 0); },
        QLatin1String(P::kHighSensitivityFailure));
    // The procedure calls this with the sensor info as part of its device-info display.
    m_procedure.SetDeviceInfoStep([this](const LidarInfo& info) { ShowSettings(info); });
    // Only these three labels are handed over for the firmware-exception case; the scan-pattern
    // and sensitivity labels are not in the list.
    m_procedure.SetFirmwareExceptionClears(
        {m_ui->label_echo_type, m_ui->label_coordinate_type, m_ui->label_imu_freq});
    m_procedure.Prepare();
}

void SettingsWidgetDovra::ShowSettings(const LidarInfo& info)
{
    // Four texts, one per echo item filled in InitUi, in the same order.
    static const char* const kEchoTexts[] = {"Single First", "Single Strongest", "Dual Return",
                                             "Triple Return"};
    // Return modes 0 to 3 index the text table; 4 and above reset the combo to item 0 and keep the
    // old label.
    if (info.returnMode < 4) {
        m_ui->label_echo_type->setText(QLatin1String(kEchoTexts[info.returnMode]));
        m_ui->comboBox_echo_type->setCurrentIndex(info.returnMode);
    } else {
        m_ui->comboBox_echo_type->setCurrentIndex(0);
    }

    // IMU rate 0 or 1 is shown as 0Hz or 200Hz; any other value shows Undefined and selects 0Hz.
    if (info.imuRate < 2) {
        m_ui->label_imu_freq->setText(info.imuRate == 0 ? QStringLiteral("0Hz")
                                                        : QStringLiteral("200Hz"));
        m_ui->comboBox_imu_freq->setCurrentIndex(info.imuRate);
    } else {
        m_ui->label_imu_freq->setText(QStringLiteral("Undefined"));
        m_ui->comboBox_imu_freq->setCurrentIndex(0);
    }

    // An out-of-range scan pattern leaves both the label and the combo untouched.
    if (info.scanPattern < 2) {
        m_ui->label_repetitive_scan->setText(info.scanPattern == 0 ? QStringLiteral("No Repetitive")
                                                                   : QStringLiteral("Repetitive"));
        m_ui->comboBox_repetitive_scan->setCurrentIndex(info.scanPattern);
    }

    // Values other than 0 and 1 show Undefined in the label while the combo falls back to Disable.
    if (info.highSensitivity == 0) {
        m_ui->label_high_sensitivity->setText(QStringLiteral("Disable"));
    } else if (info.highSensitivity == 1) {
        m_ui->label_high_sensitivity->setText(QStringLiteral("Enable"));
    } else {
        m_ui->label_high_sensitivity->setText(QStringLiteral("Undefined"));
    }
    m_ui->comboBox_high_sensitivity->setCurrentIndex(info.highSensitivity == 1 ? 1 : 0);
}

// Every slot below passes its own combo so the procedure can find the setting registered for it in
// InitUi.
void SettingsWidgetDovra::comboBox_coordinate_type_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_coordinate_type, index);
}

void SettingsWidgetDovra::comboBox_workmode_index_changed(int index)
{
    m_procedure.ChangeWorkMode(index);
}

void SettingsWidgetDovra::comboBox_imu_freq_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_imu_freq, index);
}

void SettingsWidgetDovra::comboBox_echo_type_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_echo_type, index);
}

void SettingsWidgetDovra::comboBox_repetitive_index_changed(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_repetitive_scan, index);
}

void SettingsWidgetDovra::OnComboboxHighSensitivityIndexChanged(int index)
{
    m_procedure.ChangeSetting(m_ui->comboBox_high_sensitivity, index);
}
