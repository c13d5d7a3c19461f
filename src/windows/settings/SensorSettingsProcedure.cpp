/*
 * Carries out the settings a sensor page offers. It looks widgets up by object name on the page
 * and talks to the sensor through the LidarProxy the manager holds for the page's code. Prepare
 * collects the address rows, installs the octet validator and the key filter, connects the combos
 * and hides the network controls behind a hub. RefreshControls then fills the labels and combos
 * from the proxy's info while combo signals are cut. Each change, IP confirmation or reboot calls
 * the proxy and returns at once if the page was disposed in the meantime; on failure it puts the
 * combo back to its remembered index and shows a box.
 */
#include "windows/settings/SensorSettingsProcedure.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExp>
#include <QRegExpValidator>

#include "devices/LidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "windows/settings/SettingsWidget.h"

namespace {

// Whole numbers 0 to 255 without leading zeros; a dot is refused.
const char kOctetPattern[] = R"(^0|[1-9]?\d|1[0-9]?\d|2[0-4]?\d|25[0-5]$)";

const char kIncompleteIp[] = "Please enter a complete IP address!";
const char kIncompleteMask[] = "Please enter a complete subnet mask!";
const char kIncompleteGateway[] = "Please enter a complete gateway!";
const char kWorkModeFailed[] = "Failed to change work mode!";

// One field of the status code and the texts of its values; a null text leaves the label.
struct StatusField {
    const char* label;
    // Right shift that brings the field down to bit 0 of the status code.
    int shift;
    // Applied after the shift; its width limits the value to an index into texts.
    uint32_t mask;
    std::array<const char*, 8> texts;
};

// In the order the labels are set; bits 17 to 29 are not shown.
const StatusField kStatusFields[] = {
    {"label_temprature", 0, 0x3, {"Normal", "High or Low", "Extremely High or Low"}},
    {"label_voltage_state", 2, 0x3, {"Normal", "High", "Extremely High"}},
    {"label_motor_state", 4, 0x3, {"Normal", "Warning", "Error"}},
    {"label_dirty_warn", 6, 0x3, {"Not Dirty", "Dirty"}},
    {"label_firmware", 8, 0x1, {"Normal", "Abnormal"}},
    {"label_pps_state", 9, 0x1, {"No PPS", "PPS Signal"}},
    {"label_motor_failure", 10, 0x1, {"Normal", "Warning"}},
    {"label_fan_state", 11, 0x1, {"Normal", "Not work"}},
    {"label_self_heating", 12, 0x1, {"Normal", "Heating"}},
    {"label_ptp_state", 13, 0x1, {"No 1588 Signal", "1588 Signal"}},
    {"label_time_sync",
     14,
     0x7,
     {"No Sync", "1588 Sync", "GPS Sync", "PPS Sync", "Sync Abnormal", "Undefined", "Undefined",
      "Undefined"}},
    {"label_system_state", 30, 0x3, {"Normal", "Warning", "Error"}},
};

// Indexed by workState 0 to 4; ShowStatus checks that range before indexing.
const char* const kWorkStateTexts[] = {"Init State", "Normal State", "Power Saving State",
                                       "Standby State", "Error State"};

// Labels of the status group that name addresses; behind a hub they are hidden.
const char* const kIpLabels[] = {
    "label_ip_mode_title",     "label_ip_mode",     "label_ip_address_title", "label_ip_addr",
    "label_subnet_mask_title", "label_subnet_mask", "label_gateway_title",    "label_gateway"};

// The Arkel's fixed network: 192.168.1.x, mask 255.255.255.0, gateway 192.168.1.1.
constexpr std::array<uint8_t, 4> kArkelMask{{255, 255, 255, 0}};
constexpr std::array<uint8_t, 4> kArkelGateway{{192, 168, 1, 1}};

struct ArkelRange {
    int low;
    int high;
    const char* text;
};
// By the fifteenth character of the code, 1 to 3.
const ArkelRange kArkelRanges[] = {
    {11, 80, "Invalid IP address, valid IP should be 192.168.1.11~192.168.1.80!"},
    {81, 150, "Invalid IP address, valid IP should be 192.168.1.81~192.168.1.150!"},
    {151, 220, "Invalid IP address, valid IP should be 192.168.1.151~192.168.1.220!"},
};

// Tolerates a missing label, since every label is looked up by name and may be absent from a
// page's form.
void SetText(QLabel* label, const QString& text)
{
    if (label != nullptr) {
        label->setText(text);
    }
}

}  // namespace

const char SensorSettingsProcedure::kCoordinateFailure[] =
    "Failed to set coordinate type, please check connection or firmware version of device !";
const char SensorSettingsProcedure::kEchoFailure[] =
    "Failed to set echo type, please check connection or firmware version of device!";
const char SensorSettingsProcedure::kImuFailure[] =
    "Failed to set imu frequency, please check connection or firmware version of device!";
const char SensorSettingsProcedure::kHighSensitivityFailure[] =
    "Failed to set high sensitivity state, please check connection or firmware version of "
    "device!";
const char SensorSettingsProcedure::kFanFailure[] =
    "Failed to set fan control state, please check connection or firmware version  of device!";
const char SensorSettingsProcedure::kRainFogFailure[] =
    "Failed to set rain/fog suppression state, please check connection or firmware version of "
    "device!";
const char SensorSettingsProcedure::kScanPatternFailure[] =
    "Failed to set scan mode, please check connection or firmware version of device!";

// Item texts in combo order; the index a combo shows is the index its call receives.
QStringList SensorSettingsProcedure::CommonSettingItems(CommonSetting setting)
{
    switch (setting) {
        case CommonSetting::WorkMode:
            return {QStringLiteral("Normal"), QStringLiteral("Power Saving"),
                    QStringLiteral("Standby")};
        case CommonSetting::CoordinateType:
            return {QStringLiteral("Cartesian"), QStringLiteral("Spherical")};
        case CommonSetting::ImuRate:
            return {QStringLiteral("0Hz"), QStringLiteral("200Hz")};
        case CommonSetting::EchoType:
            return {QStringLiteral("Single First"), QStringLiteral("Single Strongest"),
                    QStringLiteral("Dual Return")};
        case CommonSetting::Fan:
            return {QStringLiteral("OFF"), QStringLiteral("ON")};
        case CommonSetting::HighSensitivity:
            return {QStringLiteral("Disable"), QStringLiteral("Enable")};
    }
    return {};
}

SensorSettingsProcedure::SettingCall SensorSettingsProcedure::CommonSettingCall(
    CommonSetting setting)
{
    switch (setting) {
        // Work mode has no plain call: ChangeWorkMode handles it with its own reply codes, so an
        // empty call is returned.
        case CommonSetting::WorkMode:
            break;
        case CommonSetting::CoordinateType:
            return [](LidarProxy& proxy, int index) { return proxy.SetCoordinateSystem(index); };
        case CommonSetting::ImuRate:
            return [](LidarProxy& proxy, int index) { return proxy.SetImuRate(index); };
        case CommonSetting::EchoType:
            return [](LidarProxy& proxy, int index) { return proxy.SetReturnMode(index); };
        case CommonSetting::Fan:
            // Index 0 means OFF and any other index ON, matching the items above; high sensitivity
            // is on only at index 1.
            return [](LidarProxy& proxy, int index) { return proxy.SetFan(index != 0); };
        case CommonSetting::HighSensitivity:
            return
                [](LidarProxy& proxy, int index) { return proxy.SetHighSensitivity(index == 1); };
    }
    return SettingCall();
}

// The box text for a failed setting; work mode, which has its own messages, gets an empty text.
const char* SensorSettingsProcedure::CommonSettingFailure(CommonSetting setting)
{
    switch (setting) {
        case CommonSetting::WorkMode:
            break;
        case CommonSetting::CoordinateType:
            return kCoordinateFailure;
        case CommonSetting::ImuRate:
            return kImuFailure;
        case CommonSetting::EchoType:
            return kEchoFailure;
        case CommonSetting::Fan:
            return kFanFailure;
        case CommonSetting::HighSensitivity:
            return kHighSensitivityFailure;
    }
    return "";
}

// m_page and m_pageWidget are the same object, seen as settings page and as widget. No widget is
// looked up until Prepare.
SensorSettingsProcedure::SensorSettingsProcedure(SettingsWidget* page, const QString& code,
                                                 AddressRule rule)
    : m_page(page), m_pageWidget(page), m_code(code), m_rule(rule)
{
}

LidarProxy* SensorSettingsProcedure::Proxy() const
{
    // Looked up anew on each use, so a proxy that has been removed reads as null instead of being
    // held.
    LidarProxyManager* manager = LidarProxyManager::GetInstance();
    return manager != nullptr ? manager->GetProxy(m_code) : nullptr;
}

QString SensorSettingsProcedure::DeviceTypeText(int deviceType)
{
    switch (deviceType) {
        case 1:
            return QStringLiteral("ARKEL");
        case 2:
            return QStringLiteral("FASTA");
        case 3:
            return QStringLiteral("ELMET");
        case 5:
            return QStringLiteral("HESTA");
        case 6:
            return QStringLiteral("BRENNO");
        case 7:
            return QStringLiteral("GORVA");
        default:
            return QStringLiteral("Type Error");
    }
}

QString SensorSettingsProcedure::IpText(uint32_t address)
{
    // Most significant byte first: 0x0A000001 shows as 10.0.0.1.
    return QStringLiteral("%1.%2.%3.%4")
        .arg((address >> 24) & 0xFF)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

std::optional<uint8_t> SensorSettingsProcedure::ReadOctet(const QLineEdit* field)
{
    if (field == nullptr) {
        return std::nullopt;
    }
    const QString text = field->text();
    // Digits only: toInt alone would take signs and blanks that code may have put there.
    if (text.isEmpty() || text.size() > 3) {
        return std::nullopt;
    }
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    const int value = text.toInt();
    if (value > 255) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

void SensorSettingsProcedure::Prepare()
{
    struct RowNames {
        const char* fieldPrefix;
        const char* label;
    };
    const RowNames rows[] = {{"lineEdit_ip_", "label_ip_addr"},
                             {"lineEdit_subnet_mask_", "label_subnet_mask"},
                             {"lineEdit_gateway_", "label_gateway"}};
    for (const RowNames& names : rows) {
        AddressRow row;
        bool complete = true;
        for (int i = 0; i < 4; ++i) {
            // Field names end in a to d, as in lineEdit_ip_a for the first octet.
            const QString name = QLatin1String(names.fieldPrefix) + QChar(QLatin1Char('a' + i));
            row.fields[static_cast<size_t>(i)] = m_pageWidget->findChild<QLineEdit*>(name);
            complete = complete && row.fields[static_cast<size_t>(i)] != nullptr;
        }
        // A row missing any of its four fields is left out entirely, so later code may index
        // fields 0 to 3 of every kept row. Only the row's label may be null.
        if (!complete) {
            continue;
        }
        row.label = m_pageWidget->findChild<QLabel*>(QLatin1String(names.label));
        m_addresses.push_back(row);
    }

    // Not on the fourth field: a dot typed there has nowhere to go.
    for (const AddressRow& row : m_addresses) {
        for (size_t i = 0; i < 3; ++i) {
            // The page widget filters these fields' events; FilterOctetKey then acts only on
            // fields listed in m_filtered.
            row.fields[i]->installEventFilter(m_pageWidget);
            m_filtered.append(row.fields[i]);
        }
    }
    // One validator, parented to the page, is shared by every octet field.
    auto* validator = new QRegExpValidator(QRegExp(QLatin1String(kOctetPattern), Qt::CaseSensitive),
                                           m_pageWidget);
    for (QLineEdit* field : OctetFields()) {
        field->setValidator(validator);
    }

    // Connected once the fields exist; each later refresh disconnects and reconnects around its
    // own updates.
    ConnectSignals();

    auto* ipGroup = m_pageWidget->findChild<QGroupBox*>(QStringLiteral("groupBox_ip_setting"));
    auto* reboot = m_pageWidget->findChild<QPushButton*>(QStringLiteral("pushButton_reboot"));
    auto* coordinate =
        m_pageWidget->findChild<QComboBox*>(QStringLiteral("comboBox_coordinate_type"));
    LidarProxy* proxy = Proxy();
    const bool behindHub = proxy != nullptr && proxy->IsBehindHub();
    if (behindHub) {
        for (const char* name : kIpLabels) {
            if (QLabel* label = m_pageWidget->findChild<QLabel*>(QLatin1String(name))) {
                label->hide();
            }
        }
    }
    if (ipGroup != nullptr) {
        ipGroup->setVisible(!behindHub);
    }
    if (reboot != nullptr) {
        reboot->setVisible(!behindHub);
    }
    if (coordinate != nullptr) {
        coordinate->setEnabled(!behindHub);
    }
}

// Rows in Prepare's order, each giving its four fields in octet order.
QList<QLineEdit*> SensorSettingsProcedure::OctetFields() const
{
    QList<QLineEdit*> fields;
    for (const AddressRow& row : m_addresses) {
        for (QLineEdit* field : row.fields) {
            fields.append(field);
        }
    }
    return fields;
}

void SensorSettingsProcedure::Connect(Combo& c)
{
    // Connecting twice is harmless: Connect skips a combo that is already connected, and
    // Disconnect resets the handle so that Connect can tell.
    if (!c.connection) {
        c.connection = c.connect(c.combo);
    }
}

void SensorSettingsProcedure::Disconnect(Combo& c)
{
    if (c.connection) {
        QObject::disconnect(c.connection);
        c.connection = QMetaObject::Connection();
    }
}

void SensorSettingsProcedure::ConnectSignals()
{
    for (Combo& c : m_combos) {
        Connect(c);
    }
}

void SensorSettingsProcedure::DisconnectSignals()
{
    for (Combo& c : m_combos) {
        Disconnect(c);
    }
}

// Null for a combo that was never registered; ChangeSetting then does nothing.
SensorSettingsProcedure::Combo* SensorSettingsProcedure::FindCombo(QComboBox* combo)
{
    for (Combo& c : m_combos) {
        if (c.combo == combo) {
            return &c;
        }
    }
    return nullptr;
}

void SensorSettingsProcedure::RollBack(Combo& c)
{
    Disconnect(c);
    // Signals are cut while the index is put back, so restoring it does not reach the combo's
    // connected handler.
    c.combo->setCurrentIndex(*c.remembered);
    Connect(c);
}

bool SensorSettingsProcedure::PageGone() const
{
    // True once the page has been disposed, which can happen while a device call or a box waits.
    // Callers then return without touching widgets.
    return m_page->IsDisposed();
}

void SensorSettingsProcedure::RefreshControls()
{
    LidarProxy* proxy = Proxy();
    if (proxy == nullptr) {
        return;
    }
    // Combo signals are cut while the controls are filled, so setting their indices runs none of
    // the combos' handlers.
    DisconnectSignals();
    const LidarInfo info = proxy->GetInfo();
    if (auto* group =
            m_pageWidget->findChild<QGroupBox*>(QStringLiteral("groupBox_current_status"))) {
        group->setTitle(QStringLiteral("Current Status (%1)").arg(m_code));
    }
    // State 3 shows the firmware-exception view instead of the device's settings.
    if (info.state == 3) {
        ShowFirmwareException();
    } else {
        ShowDeviceInfo();
    }
    ConnectSignals();
}

void SensorSettingsProcedure::ShowAddressLabels(const LidarInfo& info)
{
    SetText(m_pageWidget->findChild<QLabel*>(QStringLiteral("label_ip_addr")),
            IpText(info.ipAddress));
    SetText(m_pageWidget->findChild<QLabel*>(QStringLiteral("label_subnet_mask")),
            IpText(info.ipMask));
    SetText(m_pageWidget->findChild<QLabel*>(QStringLiteral("label_gateway")),
            IpText(info.ipGateway));
}

QLabel* SensorSettingsProcedure::PageLabel(const char* name) const
{
    return m_pageWidget->findChild<QLabel*>(QLatin1String(name));
}

std::optional<LidarInfo> SensorSettingsProcedure::ReadInfoShowingType()
{
    LidarProxy* proxy = Proxy();
    if (proxy == nullptr) {
        return std::nullopt;
    }
    const int type = proxy->GetDeviceType();
    // A page-supplied type text, when one is set, replaces the shared names.
    SetText(PageLabel("label_device_type"), m_typeText ? m_typeText(type) : DeviceTypeText(type));
    return proxy->GetInfo();
}

void SensorSettingsProcedure::ShowDeviceInfo()
{
    const std::optional<LidarInfo> read = ReadInfoShowingType();
    if (!read) {
        return;
    }
    const LidarInfo& info = *read;
    SetText(PageLabel("label_firmware_version"), info.firmwareVersion);
    // Any other IP mode leaves the label as it was.
    if (info.ipMode == 0) {
        SetText(PageLabel("label_ip_mode"), QStringLiteral("Dynamic IP"));
    } else if (info.ipMode == 1) {
        SetText(PageLabel("label_ip_mode"), QStringLiteral("Static IP"));
    }
    ShowAddressLabels(info);

    if (auto* workMode = m_pageWidget->findChild<QComboBox*>(QStringLiteral("comboBox_workmode"))) {
        const bool known = info.workState >= 1 && info.workState <= 3;
        // Work states 1 to 3 map to combo indices 0 to 2, the inverse of ChangeWorkMode's index +
        // 1; any other state shows index 0.
        workMode->setCurrentIndex(known ? info.workState - 1 : 0);
    }
    if (info.coordinateSystem == 0) {
        SetText(PageLabel("label_coordinate_type"), QStringLiteral("Cartesian"));
    } else if (info.coordinateSystem == 1) {
        SetText(PageLabel("label_coordinate_type"), QStringLiteral("Spherical"));
    }
    if (auto* coordinate =
            m_pageWidget->findChild<QComboBox*>(QStringLiteral("comboBox_coordinate_type"))) {
        coordinate->setCurrentIndex(info.coordinateSystem);
    }
    // The page-specific step runs after the common fields and before the IP radio buttons.
    if (m_deviceInfoStep) {
        m_deviceInfoStep(info);
    }

    auto* dynamicIp =
        m_pageWidget->findChild<QRadioButton*>(QStringLiteral("radioButton_dynamic_ip"));
    auto* staticIp =
        m_pageWidget->findChild<QRadioButton*>(QStringLiteral("radioButton_static_ip"));
    if (info.ipMode == 0 && dynamicIp != nullptr) {
        dynamicIp->setChecked(true);
        // The handler is called directly to fill or clear the octet fields for the mode, because
        // setChecked does not emit clicked.
        DynamicIpClicked();
    } else if (info.ipMode == 1 && staticIp != nullptr) {
        staticIp->setChecked(true);
        StaticIpClicked();
    }

    // Each combo's shown index becomes the value that a failed change rolls back to.
    for (Combo& c : m_combos) {
        *c.remembered = c.combo->currentIndex();
    }
}

void SensorSettingsProcedure::ShowFirmwareException()
{
    const std::optional<LidarInfo> read = ReadInfoShowingType();
    if (!read) {
        return;
    }
    const LidarInfo& info = *read;
    // The addresses are still shown from the info even in this view.
    SetText(PageLabel("label_firmware_version"), QString());
    SetText(PageLabel("label_work_state"), QStringLiteral("Firmware exception"));
    // Labels the page registered to be blanked in the exception view.
    for (QLabel* cleared : m_exceptionClears) {
        SetText(cleared, QString());
    }
    ShowAddressLabels(info);
}

void SensorSettingsProcedure::ShowStatus()
{
    LidarProxy* proxy = Proxy();
    if (proxy == nullptr) {
        return;
    }
    const LidarInfo info = proxy->GetInfo();
    // In state 3 the status labels are left untouched.
    if (info.state == 3) {
        return;
    }
    // A work state outside 0 to 4 leaves the work-state label unchanged.
    if (info.workState >= 0 && info.workState <= 4) {
        SetText(m_pageWidget->findChild<QLabel*>(QStringLiteral("label_work_state")),
                QLatin1String(kWorkStateTexts[info.workState]));
    }
    for (const StatusField& field : kStatusFields) {
        QLabel* label = m_pageWidget->findChild<QLabel*>(QLatin1String(field.label));
        if (label == nullptr) {
            continue;
        }
        // While the sensor is initializing, every status field is cleared rather than decoded.
        if (info.workState == 0) {
            label->clear();
            continue;
        }
        const uint32_t value = (info.statusCode >> field.shift) & field.mask;
        // Example: if temperature bits 0 and 1 hold 3, they index the fourth text, which is null,
        // so the label keeps its old text.
        if (const char* text = field.texts[value]) {
            label->setText(QLatin1String(text));
        }
    }
}

void SensorSettingsProcedure::ChangeSetting(QComboBox* combo, int index)
{
    // The busy scope covers the whole change, including the proxy call and any box.
    SettingsWidget::BusyScope busy(*m_page);
    Combo* c = FindCombo(combo);
    LidarProxy* proxy = Proxy();
    if (c == nullptr || !c->call || proxy == nullptr) {
        return;
    }
    // A negative result means failure; any other value is taken as success.
    const int result = c->call(*proxy, index);
    if (PageGone()) {
        return;
    }
    if (result < 0) {
        RollBack(*c);
        // The combo is put back before the box, so it shows the remembered value while the message
        // is open.
        SettingsWidget::Box(QMessageBox::Critical, QStringLiteral("Error"), c->failureText);
        return;
    }
    *c->remembered = index;
    // On success the page is refreshed from the sensor's current info.
    RefreshControls();
}

void SensorSettingsProcedure::ChangeWorkMode(int index)
{
    SettingsWidget::BusyScope busy(*m_page);
    Combo* c = nullptr;
    // If more than one combo is marked workMode, the last one is used.
    for (Combo& candidate : m_combos) {
        if (candidate.workMode) {
            c = &candidate;
        }
    }
    LidarProxy* proxy = Proxy();
    if (c == nullptr || proxy == nullptr) {
        return;
    }
    // Combo index 0 to 2 becomes work mode 1 to 3.
    int mode = index + 1;
    int answer = 0;
    const int result = proxy->SetWorkMode(mode, answer);
    if (PageGone()) {
        return;
    }
    const QString error = QStringLiteral("Error");
    if (result < 0) {
        RollBack(*c);
        SettingsWidget::Box(QMessageBox::Critical, error, QLatin1String(kWorkModeFailed));
        return;
    }
    // Answers 0 and 2 keep the new index, and 2 also reports that the switch is still under way;
    // answer 1 and any other value roll back.
    switch (answer) {
        case 0:
            *c->remembered = index;
            break;
        case 1: {
            // The proxy may have gone while the call waited; without it the state is unknown.
            LidarProxy* now = Proxy();
            // -1 stands for an unknown state and falls through to the generic failure box.
            const int workState = now != nullptr ? now->GetInfo().workState : -1;
            RollBack(*c);
            if (workState == 0) {
                SettingsWidget::Box(
                    QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("Cannot change work mode while initializing, please wait until "
                                   "initialization is finished!"));
            } else if (workState == 4) {
                SettingsWidget::Box(
                    QMessageBox::Critical, error,
                    QStringLiteral("Cannot switch out of error state, please check error code!"));
            } else {
                SettingsWidget::Box(QMessageBox::Critical, error, QLatin1String(kWorkModeFailed));
            }
            break;
        }
        case 2:
            *c->remembered = index;
            SettingsWidget::Box(
                QMessageBox::Information, QStringLiteral("Attention"),
                QStringLiteral("Work State is switching, please wait for a moment!"));
            break;
        default:
            RollBack(*c);
            SettingsWidget::Box(QMessageBox::Critical, error, QLatin1String(kWorkModeFailed));
            break;
    }
}

void SensorSettingsProcedure::DynamicIpClicked()
{
    // Dynamic IP empties and locks every octet field of every row.
    for (QLineEdit* field : OctetFields()) {
        field->clear();
        field->setEnabled(false);
    }
}

void SensorSettingsProcedure::StaticIpClicked()
{
    if (m_addresses.empty()) {
        return;
    }
    if (m_rule == AddressRule::ArkelLastOctet) {
        const AddressRow& row = m_addresses.front();
        const QStringList parts =
            row.label != nullptr ? row.label->text().split(QLatin1Char('.')) : QStringList();
        // An address label that does not split into four parts leaves the fourth field empty.
        const QString last = parts.size() == 4 ? parts.at(3) : QString();
        const char* const fixed[] = {"192", "168", "1"};
        for (size_t i = 0; i < 3; ++i) {
            row.fields[i]->setEnabled(false);
            row.fields[i]->setText(QLatin1String(fixed[i]));
        }
        row.fields[3]->setEnabled(true);
        row.fields[3]->setText(last);
        return;
    }
    for (QLineEdit* field : OctetFields()) {
        field->setEnabled(true);
    }
    // Fields are enabled even in rows whose label is missing or malformed; those rows keep their
    // current text.
    for (const AddressRow& row : m_addresses) {
        if (row.label == nullptr) {
            continue;
        }
        const QStringList parts = row.label->text().split(QLatin1Char('.'));
        if (parts.size() != 4) {
            continue;
        }
        for (size_t i = 0; i < 4; ++i) {
            row.fields[i]->setText(parts.at(static_cast<int>(i)));
        }
    }
}

bool SensorSettingsProcedure::BuildThreeAddressConfig(IpConfig& config)
{
    const char* const incomplete[] = {kIncompleteIp, kIncompleteMask, kIncompleteGateway};
    std::array<std::array<uint8_t, 4>, 3> octets{};
    // Needs the address, mask and gateway rows, in that order from Prepare; with fewer rows this
    // fails without a box.
    if (m_addresses.size() < 3) {
        return false;
    }
    for (size_t row = 0; row < 3; ++row) {
        for (size_t i = 0; i < 4; ++i) {
            const std::optional<uint8_t> octet = ReadOctet(m_addresses[row].fields[i]);
            if (!octet) {
                // The warning names the row of the first unreadable field, and nothing is sent.
                SettingsWidget::Box(QMessageBox::Warning, QStringLiteral("Warning"),
                                    QLatin1String(incomplete[row]));
                return false;
            }
            octets[row][i] = *octet;
        }
    }
    // The address's first octet must also pass the page's shared check.
    if (!SettingsWidget::AcceptFirstOctet(octets[0][0])) {
        return false;
    }
    config.mode = 1;
    // Rows map in order to address, mask and gateway.
    config.address = octets[0];
    config.mask = octets[1];
    config.gateway = octets[2];
    return true;
}

bool SensorSettingsProcedure::BuildArkelConfig(IpConfig& config)
{
    if (m_addresses.empty()) {
        return false;
    }
    std::array<uint8_t, 4> octets{};
    for (size_t i = 0; i < 4; ++i) {
        // All four fields are read, even though only the last one is editable after
        // StaticIpClicked.
        const std::optional<uint8_t> octet = ReadOctet(m_addresses.front().fields[i]);
        if (!octet) {
            SettingsWidget::Box(QMessageBox::Warning, QStringLiteral("Warning"),
                                QLatin1String(kIncompleteIp));
            return false;
        }
        octets[i] = *octet;
    }
    if (!SettingsWidget::AcceptFirstOctet(octets[0])) {
        return false;
    }
    // The fifteenth character of the code tells which block of last octets the unit may use.
    int digit = 0;
    if (m_code.size() >= 15) {
        const QChar c = m_code.at(14);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit = c.unicode() - '0';
        }
    }
    // Example: a fifteenth character of 2 allows last octets 81 to 150. A code shorter than 15
    // characters, or one with a non-digit there, leaves digit 0 and is refused.
    if (digit < 1 || digit > 3) {
        SettingsWidget::Box(
            QMessageBox::Warning, QStringLiteral("Error"),
            QStringLiteral("Invalid broadcast serial number, IP settings cannot be confirmed!"));
        return false;
    }
    const ArkelRange& range = kArkelRanges[digit - 1];
    const int last = octets[3];
    if (last < range.low || last > range.high) {
        SettingsWidget::Box(QMessageBox::Warning, QStringLiteral("Error"),
                            QLatin1String(range.text));
        return false;
    }
    config.mode = 1;
    config.address = octets;
    // The mask and gateway are fixed values, not read from fields.
    config.mask = kArkelMask;
    config.gateway = kArkelGateway;
    return true;
}

void SensorSettingsProcedure::ConfirmIp()
{
    SettingsWidget::BusyScope busy(*m_page);
    // Nothing is built or checked when there is no proxy for the code.
    if (Proxy() == nullptr) {
        return;
    }
    IpConfig config;
    auto* dynamicIp =
        m_pageWidget->findChild<QRadioButton*>(QStringLiteral("radioButton_dynamic_ip"));
    // A missing dynamic button counts as static, so the address fields are checked.
    if (dynamicIp == nullptr || !dynamicIp->isChecked()) {
        const bool built = m_rule == AddressRule::ArkelLastOctet ? BuildArkelConfig(config)
                                                                 : BuildThreeAddressConfig(config);
        if (!built) {
            return;
        }
        // Numbers formed from the octets themselves, so a malformed field cannot read as 0.
        const uint32_t address = OctetsToIpNumber(config.address);
        const uint32_t mask = OctetsToIpNumber(config.mask);
        const uint32_t gateway = OctetsToIpNumber(config.gateway);
        if ((mask & gateway) != (address & mask)) {
            SettingsWidget::Box(QMessageBox::Warning, QStringLiteral("Error"),
                                QStringLiteral("IP address is not in the same subnet as gateway!"));
            return;
        }
    }
    // With dynamic IP checked, config is sent as default-constructed.
    SendIpConfig(config);
}

void SensorSettingsProcedure::SendIpConfig(const IpConfig& config)
{
    LidarProxy* proxy = Proxy();
    if (proxy == nullptr) {
        return;
    }
    const int result = proxy->SetIpConfig(config);
    if (PageGone()) {
        return;
    }
    // The result box is shown only while the page still exists.
    SettingsWidget::ShowIpResult(result);
}

void SensorSettingsProcedure::Reboot()
{
    SettingsWidget::BusyScope busy(*m_page);
    if (Proxy() == nullptr) {
        return;
    }
    const QMessageBox::StandardButton answer = SettingsWidget::AskReboot();
    // Closing the box counts as No.
    if (PageGone() || answer != QMessageBox::Yes) {
        return;
    }
    // The proxy is looked up again after the question, since it may have gone while the box was
    // open.
    LidarProxy* proxy = Proxy();
    if (proxy == nullptr) {
        return;
    }
    const int result = proxy->Reboot();
    if (PageGone()) {
        return;
    }
    SettingsWidget::ShowRebootResult(result, QStringLiteral("LiDAR"));
}

void SensorSettingsProcedure::FilterOctetKey(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) {
        return;
    }
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field == nullptr || !m_filtered.contains(field)) {
        return;
    }
    // A dot press sends a Tab press to the focused object, so typing a dot moves focus on as Tab
    // does.
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Period) {
        return;
    }
    QObject* focus = QGuiApplication::focusObject();
    if (focus == nullptr) {
        return;
    }
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QString(), false, 1);
    QCoreApplication::sendEvent(focus, &tab);
}
