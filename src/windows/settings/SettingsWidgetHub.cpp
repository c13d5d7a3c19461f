/*
 * Builds and drives the settings page of a hub, which is looked up by its code through ViewerCore
 * and DeviceManager on every use rather than held. Activate refreshes the controls and status and
 * starts a one-second timer that keeps rewriting the status labels; Deactivate and the destructor
 * stop it. The slots for IP, slot power, reboot and coordinate type each hold a BusyScope, look
 * the hub up again after any box or blocking call, and stop once IsDisposed is true. The
 * coordinate combo's connection is kept as a handle, so the combo can be set without re-entering
 * its slot.
 */
#include "windows/settings/SettingsWidgetHub.h"

#include <optional>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegExpValidator>

#include "core/ViewerCore.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "windows/settings/SensorSettingsProcedure.h"
#include "ui_SettingsWidgetHub.h"

namespace {

constexpr int kStatusIntervalMs = 1000;
// The hub state the page treats as a firmware exception, in both ShowStatus and RefreshControls.
constexpr int kFirmwareException = 3;

// Indexed by the hub's work state; only 0 to 4 are shown.
const char* const kWorkStateTexts[] = {"Init State", "Normal State", "Power Saving State",
                                       "Standby State", "Error State"};

// The hub's own status word; a value without a text leaves its label alone.
struct HubStatusField {
    // Object name of the label, found at run time with findChild.
    const char* label;
    // The field value is (status >> shift) & mask, used as the index into texts; a mask of 0x3
    // reaches all four entries, 0x1 only the first two.
    int shift;
    uint32_t mask;
    const char* texts[4];
};
// Example: status 0x40000005 shows 1588 Sync (bits 0-1 = 1), High or Low (bits 2-3 = 1), lidar
// Normal (bit 4 = 0) and system Warning (bits 30-31 = 1).
const HubStatusField kHubStatusFields[] = {
    {"label_sync_state", 0, 0x3, {"No Sync", "1588 Sync", "PPS&GPRMC Sync", "Sync Exception"}},
    {"label_temperature", 2, 0x3, {"Normal", "High or Low", "Extremely High or Low", nullptr}},
    {"label_lidar_state", 4, 0x1, {"Normal", "Abnormal", nullptr, nullptr}},
    {"label_lidar_link_state", 5, 0x1, {"Normal", "Abnormal", nullptr, nullptr}},
    {"label_firmware_state", 6, 0x1, {"Normal", "Abnormal", nullptr, nullptr}},
    {"label_system_state", 30, 0x3, {"Normal", "Warning", "Error", nullptr}},
};

uint32_t AddressNumber(const std::array<uint8_t, 4>& octets)
{
    return (static_cast<uint32_t>(octets[0]) << 24) | (static_cast<uint32_t>(octets[1]) << 16) |
           (static_cast<uint32_t>(octets[2]) << 8) | octets[3];
}

}  // namespace

SettingsWidgetHub::SettingsWidgetHub(QString code)
    : m_code(std::move(code)), m_ui(std::make_unique<Ui::hub_settings_widget>())
{
    // The timer is only started in Activate; construction just sets it up.
    m_statusTimer.setInterval(kStatusIntervalMs);
    connect(&m_statusTimer, &QTimer::timeout, this,
            &SettingsWidgetHub::MsgUpdateStateTimeoutHandle);
    InitUi();
}

SettingsWidgetHub::~SettingsWidgetHub()
{
    m_statusTimer.stop();
}

void SettingsWidgetHub::InitUi()
{
    m_ui->setupUi(this);
    m_ui->comboBox_coordinate_type->addItems(
        {QStringLiteral("Cartesian"), QStringLiteral("Spherical")});
    // Index n-1 holds the box of slot n, matching bit n-1 of the slot power mask.
    m_slotBoxes = {
        m_ui->checkBox_slot_power_1, m_ui->checkBox_slot_power_2, m_ui->checkBox_slot_power_3,
        m_ui->checkBox_slot_power_4, m_ui->checkBox_slot_power_5, m_ui->checkBox_slot_power_6,
        m_ui->checkBox_slot_power_7, m_ui->checkBox_slot_power_8, m_ui->checkBox_slot_power_9};
    // Twelve fields in row order: address, mask and gateway, four each. The set-IP slot and
    // ApplyStaticPreset rely on index row*4 starting each row.
    m_octets = {
        m_ui->lineEdit_ip_a,          m_ui->lineEdit_ip_b,          m_ui->lineEdit_ip_c,
        m_ui->lineEdit_ip_d,          m_ui->lineEdit_subnet_mask_a, m_ui->lineEdit_subnet_mask_b,
        m_ui->lineEdit_subnet_mask_c, m_ui->lineEdit_subnet_mask_d, m_ui->lineEdit_gateway_a,
        m_ui->lineEdit_gateway_b,     m_ui->lineEdit_gateway_c,     m_ui->lineEdit_gateway_d};
    // Only the first three fields of each row get the filter that turns a period into a move to
    // the next field; the fourth field of each row is left out.
    for (QLineEdit* field :
         {m_ui->lineEdit_ip_a, m_ui->lineEdit_ip_b, m_ui->lineEdit_ip_c,
          m_ui->lineEdit_subnet_mask_a, m_ui->lineEdit_subnet_mask_b, m_ui->lineEdit_subnet_mask_c,
          m_ui->lineEdit_gateway_a, m_ui->lineEdit_gateway_b, m_ui->lineEdit_gateway_c}) {
        field->installEventFilter(this);
    }
    // One validator object, owned by the page, serves all twelve fields.
    auto* validator = new QRegExpValidator(
        QRegExp(QStringLiteral("^0|[1-9]?\\d|1[0-9]?\\d|2[0-4]?\\d|25[0-5]$")), this);
    for (QLineEdit* field : m_octets) {
        field->setValidator(validator);
    }
    // Connected after addItems, so the index change from filling the empty combo does not reach
    // the slot and send a coordinate type to the hub.
    ConnectCoordinate();
}

DeviceHub* SettingsWidgetHub::Hub() const
{
    // Any missing link, whether core, manager or hub, yields null; callers return early on it.
    ViewerCore* core = ViewerCore::GetInstance();
    DeviceManager* devices = core != nullptr ? core->GetDeviceManager() : nullptr;
    return devices != nullptr ? devices->GetHub(m_code) : nullptr;
}

void SettingsWidgetHub::ConnectCoordinate()
{
    // The handle is what DisconnectCoordinate cuts, so the connection must be made here to be
    // undone.
    m_coordinateConnection =
        connect(m_ui->comboBox_coordinate_type, QOverload<int>::of(&QComboBox::currentIndexChanged),
                this, &SettingsWidgetHub::comboBox_coordinate_type_index_changed);
}

void SettingsWidgetHub::DisconnectCoordinate()
{
    disconnect(m_coordinateConnection);
}

void SettingsWidgetHub::Activate()
{
    // Controls come first, then one status pass at once, so the labels are current before the
    // first tick a second later.
    RefreshControls();
    ShowStatus();
    m_statusTimer.start();
}

void SettingsWidgetHub::Deactivate()
{
    m_statusTimer.stop();
}

void SettingsWidgetHub::MsgUpdateStateTimeoutHandle()
{
    ShowStatus();
}

void SettingsWidgetHub::ShowStatus()
{
    DeviceHub* hub = Hub();
    // No hub, or a firmware exception, leaves every status label as it was.
    if (hub == nullptr || hub->GetState() == kFirmwareException) {
        return;
    }
    const int32_t workState = hub->GetWorkState();
    if (workState >= 0 && workState <= 4) {
        m_ui->label_work_state->setText(QLatin1String(kWorkStateTexts[workState]));
    }
    const uint32_t status = hub->GetStatusCode();
    for (const HubStatusField& field : kHubStatusFields) {
        auto* label = findChild<QLabel*>(QLatin1String(field.label));
        // Work state 0 empties all six status labels; otherwise a null text for the extracted
        // value leaves that label unchanged.
        if (workState == 0) {
            label->clear();
        } else if (const char* text = field.texts[(status >> field.shift) & field.mask]) {
            label->setText(QLatin1String(text));
        }
    }
}

void SettingsWidgetHub::RefreshControls()
{
    DeviceHub* hub = Hub();
    if (hub == nullptr) {
        return;
    }
    // The combo's slot is cut for the whole refresh, so ShowDeviceInfo setting the index sends
    // nothing back to the hub.
    DisconnectCoordinate();
    m_ui->groupBox_current_status->setTitle(QStringLiteral("Current Status (%1)").arg(m_code));
    // In a firmware exception only the type, state and address remain; the setting groups stay
    // hidden until a later refresh reaches ShowDeviceInfo, which shows them again.
    if (hub->GetState() == kFirmwareException) {
        m_ui->groupBox_ip_setting->hide();
        m_ui->groupBox_state_setting->hide();
        m_ui->groupBox_slot_setting->hide();
        m_ui->label_device_type->setText(QStringLiteral("HUB"));
        m_ui->label_firmware_version->clear();
        m_ui->label_work_state->setText(QStringLiteral("Firmware exception"));
        m_ui->label_coordinate_type->clear();
        m_ui->label_ip_addr->setText(SensorSettingsProcedure::IpText(hub->GetIpAddress()));
    } else {
        ShowDeviceInfo();
    }
    ConnectCoordinate();
}

void SettingsWidgetHub::ShowDeviceInfo()
{
    DeviceHub* hub = Hub();
    if (hub == nullptr) {
        return;
    }
    m_ui->groupBox_ip_setting->show();
    m_ui->groupBox_state_setting->show();
    m_ui->groupBox_slot_setting->show();
    m_ui->label_device_type->setText(QStringLiteral("HUB"));
    m_ui->label_firmware_version->setText(hub->GetFirmwareVersion());
    const int32_t workState = hub->GetWorkState();
    if (workState >= 0 && workState <= 4) {
        m_ui->label_work_state->setText(QLatin1String(kWorkStateTexts[workState]));
    }
    // Values other than 0 and 1 leave the mode label, the radios and the octet fields as they
    // were.
    const int32_t ipMode = hub->GetIpMode();
    if (ipMode == 0) {
        m_ui->label_ip_mode->setText(QStringLiteral("Dynamic IP"));
    } else if (ipMode == 1) {
        m_ui->label_ip_mode->setText(QStringLiteral("Static IP"));
    }
    // The address label is set before ApplyStaticPreset below, which reads its fourth part.
    m_ui->label_ip_addr->setText(SensorSettingsProcedure::IpText(hub->GetIpAddress()));
    m_ui->label_subnet_mask->setText(SensorSettingsProcedure::IpText(hub->GetIpMask()));
    m_ui->label_gateway->setText(SensorSettingsProcedure::IpText(hub->GetIpGateway()));
    const int32_t coordinate = hub->GetCoordinateSystem();
    if (coordinate == 0) {
        m_ui->label_coordinate_type->setText(QStringLiteral("Cartesian"));
    } else if (coordinate == 1) {
        m_ui->label_coordinate_type->setText(QStringLiteral("Spherical"));
    }
    m_ui->comboBox_coordinate_type->setCurrentIndex(coordinate);
    if (ipMode == 0) {
        m_ui->radioButton_dynamic_ip->setChecked(true);
        ClearAndDisableOctets();
    } else if (ipMode == 1) {
        m_ui->radioButton_static_ip->setChecked(true);
        ApplyStaticPreset();
    }
    const uint16_t mask = hub->GetSlotPowerMask();
    for (int n = 1; n <= 9; ++n) {
        // Slot n is checked when bit n-1 is set, e.g. mask 0x0005 checks slots 1 and 3.
        m_slotBoxes[static_cast<size_t>(n - 1)]->setChecked((mask & (1u << (n - 1))) != 0);
    }
    // Read back from the combo after setting it, so it holds the index the combo actually shows; a
    // failed coordinate change restores this index.
    last_coordinate_index = m_ui->comboBox_coordinate_type->currentIndex();
}

void SettingsWidgetHub::ClearAndDisableOctets()
{
    for (QLineEdit* field : m_octets) {
        field->clear();
        field->setEnabled(false);
    }
}

void SettingsWidgetHub::ApplyStaticPreset()
{
    // The fourth octet is taken from the address label text; a text without exactly four parts
    // gives an empty fourth field.
    const QStringList parts = m_ui->label_ip_addr->text().split(QLatin1Char('.'));
    const QString last = parts.size() == 4 ? parts[3] : QString();
    for (QLineEdit* field : m_octets) {
        field->setEnabled(field == m_ui->lineEdit_ip_d);
    }
    const QString preset[12] = {
        QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("1"),   last,
        QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("0"),
        QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("1"),   QStringLiteral("1")};
    for (size_t i = 0; i < m_octets.size(); ++i) {
        m_octets[i]->setText(preset[i]);
    }
}

void SettingsWidgetHub::on_radioButton_dynamic_ip_clicked()
{
    // Without a hub the radio still changes but the fields are left alone.
    if (Hub() == nullptr) {
        return;
    }
    ClearAndDisableOctets();
}

void SettingsWidgetHub::on_radioButton_static_ip_clicked()
{
    if (Hub() == nullptr) {
        return;
    }
    ApplyStaticPreset();
}

void SettingsWidgetHub::on_pushButton_set_ip_confirm_clicked()
{
    // The scope is taken before the first box, so a Dispose during any box defers deletion past
    // this slot.
    BusyScope busy(*this);
    if (Hub() == nullptr) {
        return;
    }
    IpConfig config;
    // In dynamic mode the config is sent as constructed, with none of the checks below.
    if (!m_ui->radioButton_dynamic_ip->isChecked()) {
        // Each octet through a checked conversion: what code or a paste put past the
        // validator counts as missing.
        std::array<std::optional<uint8_t>, 12> octets;
        for (size_t i = 0; i < m_octets.size(); ++i) {
            octets[i] = SensorSettingsProcedure::ReadOctet(m_octets[i]);
        }
        static const char* const kIncomplete[] = {"Please enter a complete IP address!",
                                                  "Please enter a complete subnet mask!",
                                                  "Please enter a complete gateway!"};
        // Rows are checked in order, so only the first incomplete row is reported.
        for (size_t row = 0; row < 3; ++row) {
            for (size_t i = 0; i < 4; ++i) {
                if (!octets[row * 4 + i]) {
                    Box(QMessageBox::Warning, QStringLiteral("Warning"),
                        QLatin1String(kIncomplete[row]));
                    return;
                }
            }
        }
        const int last = *octets[3];
        if (!AcceptFirstOctet(*octets[0])) {
            return;
        }
        if (last < 11 || last > 220) {
            Box(QMessageBox::Warning, QStringLiteral("Error"),
                QStringLiteral(
                    "Invalid IP address, valid IP should be 192.168.1.11~192.168.1.220!"));
            return;
        }
        // Mode 1 is the value ShowDeviceInfo reads from GetIpMode as Static IP.
        config.mode = 1;
        for (size_t i = 0; i < 4; ++i) {
            config.address[i] = *octets[i];
            config.mask[i] = *octets[4 + i];
            config.gateway[i] = *octets[8 + i];
        }
        const uint32_t mask = AddressNumber(config.mask);
        if ((AddressNumber(config.address) & mask) != (AddressNumber(config.gateway) & mask)) {
            Box(QMessageBox::Warning, QStringLiteral("Error"),
                QStringLiteral("IP address is not in the same subnet as gateway!"));
            return;
        }
    }
    // The checks above may have waited in a box; the hub is looked up again.
    DeviceHub* hub = Hub();
    if (IsDisposed() || hub == nullptr) {
        return;
    }
    // A blocking call, so IsDisposed is checked again before showing its result.
    const int result = hub->SetIpConfig(config);
    if (IsDisposed()) {
        return;
    }
    ShowIpResult(result);
}

void SettingsWidgetHub::SlotPowerClicked(int n)
{
    BusyScope busy(*this);
    DeviceHub* hub = Hub();
    if (hub == nullptr) {
        return;
    }
    // The box has already toggled on click, so isChecked is the state being requested.
    QCheckBox* box = m_slotBoxes[static_cast<size_t>(n - 1)];
    const bool on = box->isChecked();
    const int result = hub->SetSlotPower(n, on ? 1 : 0);
    // Success needs no box; a Dispose during the call ends the slot before the box is touched.
    if (IsDisposed() || result >= 0) {
        return;
    }
    // A refused change flips the box back to its state before the click.
    box->setChecked(!on);
    Box(QMessageBox::Warning, QStringLiteral("Error"),
        on ? QStringLiteral("Failed to enable slot %1!").arg(n)
           : QStringLiteral("Failed to disable slot %1!").arg(n));
}

// Each of the nine handlers passes its slot number, 1 to 9.
void SettingsWidgetHub::on_checkBox_slot_power_1_clicked()
{
    SlotPowerClicked(1);
}

void SettingsWidgetHub::on_checkBox_slot_power_2_clicked()
{
    SlotPowerClicked(2);
}

void SettingsWidgetHub::on_checkBox_slot_power_3_clicked()
{
    SlotPowerClicked(3);
}

void SettingsWidgetHub::on_checkBox_slot_power_4_clicked()
{
    SlotPowerClicked(4);
}

void SettingsWidgetHub::on_checkBox_slot_power_5_clicked()
{
    SlotPowerClicked(5);
}

void SettingsWidgetHub::on_checkBox_slot_power_6_clicked()
{
    SlotPowerClicked(6);
}

void SettingsWidgetHub::on_checkBox_slot_power_7_clicked()
{
    SlotPowerClicked(7);
}

void SettingsWidgetHub::on_checkBox_slot_power_8_clicked()
{
    SlotPowerClicked(8);
}

void SettingsWidgetHub::on_checkBox_slot_power_9_clicked()
{
    SlotPowerClicked(9);
}

void SettingsWidgetHub::on_pushButton_reboot_clicked()
{
    BusyScope busy(*this);
    if (Hub() == nullptr) {
        return;
    }
    // The hub is looked up again after the question box, which may have waited in a nested loop.
    const int answer = AskReboot();
    DeviceHub* hub = Hub();
    // Only an explicit No stops here; any other answer goes on to the reboot.
    if (answer == QMessageBox::No || IsDisposed() || hub == nullptr) {
        return;
    }
    const int result = hub->Reboot();
    if (IsDisposed()) {
        return;
    }
    ShowRebootResult(result, QStringLiteral("hub"));
}

void SettingsWidgetHub::comboBox_coordinate_type_index_changed(int index)
{
    BusyScope busy(*this);
    DeviceHub* hub = Hub();
    if (hub == nullptr) {
        return;
    }
    const int result = hub->SetCoordinateSystem(index);
    if (IsDisposed()) {
        return;
    }
    if (result < 0) {
        // The combo is reset with its slot cut, so restoring the old index does not call this slot
        // again.
        DisconnectCoordinate();
        m_ui->comboBox_coordinate_type->setCurrentIndex(last_coordinate_index);
        ConnectCoordinate();
        Box(QMessageBox::Critical, QStringLiteral("Error"),
            QStringLiteral("Failed to set coordinate type, please check connection or firmware "
                           "version of device!"));
        return;
    }
    last_coordinate_index = index;
    // On success the whole page is reloaded from the hub, so the label shows what the hub then
    // reports.
    RefreshControls();
}

bool SettingsWidgetHub::eventFilter(QObject* watched, QEvent* event)
{
    // A period typed in a watched octet field sends a Tab to the focused object, moving focus to
    // the next field.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Period &&
        qobject_cast<QLineEdit*>(watched) != nullptr) {
        if (QObject* focus = QGuiApplication::focusObject()) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QString(), false, 1);
            QCoreApplication::sendEvent(focus, &tab);
        }
    }
    // The period event itself is not consumed; the base filter decides what happens to it.
    return SettingsWidget::eventFilter(watched, event);
}
