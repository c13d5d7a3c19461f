/*
 * Finds devices with a multicast search and resets the ones the operator ticks. A search clears
 * all state, sends the search and starts the probe timer; search replies, delivered through the
 * SDK's acknowledgement signal, collect each device's code and type. When the timer fires, the
 * left list is rebuilt with one checkbox per device whose type has a label. Reset sends a reset
 * for every ticked box and remembers its code, and a successful reset reply for a remembered code
 * moves that row to the right list with the device's default address. Before each search the SDK's
 * reset socket is rebound to the network adapter selected in the core.
 */
#include "windows/devicepanel/ResetDeviceDialog.h"

#include <QCheckBox>
#include <QHostAddress>
#include <QListWidget>
#include <QTimer>

#include "core/ViewerCore.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "devices/adapter_address.h"
#include "devices/device_types.h"
#include "protocols/sdk/SdkLidar.h"
#include "ui_ResetDeviceDialog.h"

namespace {

// Reply layout: command set, command id, result, then the 16-byte broadcast code field and,
// in a search reply, the DeviceType byte.
constexpr int kOffsetResult = 2;
// The result byte at offset 2 must be 0; the handler drops every reply with any other result.
constexpr int kOffsetCode = 3;
constexpr int kCodeFieldSize = 16;
constexpr int kOffsetType = kOffsetCode + kCodeFieldSize;
// A reset reply ends with the code field (19 bytes); a search reply adds the type byte (20 bytes).
constexpr int kResetReplySize = kOffsetType;
constexpr int kSearchReplySize = kOffsetType + 1;
static_assert(kResetReplySize == 19 && kSearchReplySize == 20, "reply sizes");

constexpr uchar kGeneralSet = 0;
constexpr uchar kSearchId = 0xE0;
constexpr uchar kResetId = 0xE1;

const char* const kHelpParts[] = {
    "Note: Before resetting Quend device, please make sure the direct connection bettwen Quend "
    "device and PC ",
    "or Quend device is in the same subnet with PC. ",
    "To ensure a normal connection after resetting, please set the PC to a static IP with an IP "
    "address of 192.168.1.50 ",
    "a subnet mask of 255.255.255.0, and a default gateway of 192.168.1.1\r\n",
    "Click the search button and the device that can be reset in the current network will appear "
    "in the left window. ",
    "After selecting the device to be reset, click the Reset button, ",
    "and the devices that have been reset successfully will move from the left window to the "
    "right window.",
};

// Stops at the first zero byte or after 16 bytes, so a field without a terminator gives a
// 16-character code; the bytes are read as Latin-1.
QString ReadCode(const unsigned char* field)
{
    int length = 0;
    while (length < kCodeFieldSize && field[length] != 0) {
        ++length;
    }
    return QString::fromLatin1(reinterpret_cast<const char*>(field), length);
}

// 0 when there is no core, no adapter manager or no selected adapter; QHostAddress also gives 0
// for text that is no IPv4 address.
uint32_t SelectedAdapterAddress()
{
    ViewerCore* core = ViewerCore::GetInstance();
    NetworkAdapterInfoManager* adapters =
        core != nullptr ? core->GetNetworkAdapterInfoManager() : nullptr;
    AdapterAddress adapter;
    if (adapters == nullptr || adapters->GetSelectedAdapter(adapter) < 0) {
        return 0;
    }
    return QHostAddress(adapter.address).toIPv4Address();
}

}  // namespace

ResetDeviceDialog::ResetDeviceDialog(int probeWindowMs, const SdkLinkTiming& linkTiming)
    : QDialog(nullptr), m_ui(new Ui::ResetDeviceDialog)
{
    m_probeTimer = std::make_unique<QTimer>();
    m_probeTimer->setInterval(probeWindowMs);
    m_sdk = std::make_unique<SdkLidar>(linkTiming);
    connect(m_sdk.get(), &SdkLidar::MsgCmdAck, this, &ResetDeviceDialog::MsgSdkAckHandle);
    // m_socketsBound is still false here, so the socket is always bound once before the first
    // search.
    FollowSelectedAdapter();
    connect(m_probeTimer.get(), &QTimer::timeout, this, &ResetDeviceDialog::ProbeTimeoutHandle);
    m_ui->setupUi(this);
    QString help;
    for (const char* part : kHelpParts) {
        help += QString::fromLatin1(part);
    }
    m_ui->label_3->setText(help);
}

ResetDeviceDialog::~ResetDeviceDialog()
{
    // Stopped so no timeout is handled while the dialog is being destroyed.
    m_probeTimer->stop();
}

// The empty text for unknown types makes the timeout handler leave those devices out of the list.
QString ResetDeviceDialog::DeviceLabel(int deviceType)
{
    switch (deviceType) {
        case DeviceType::kHub:
            return QStringLiteral("HUB");
        case DeviceType::kArkel:
            return QStringLiteral("ARKEL");
        case DeviceType::kFasta:
            return QStringLiteral("FASTA");
        case DeviceType::kElmet:
            return QStringLiteral("ELMET");
        case DeviceType::kBrenno:
            return QStringLiteral("BRENNO");
        case DeviceType::kGorva:
            return QStringLiteral("GORVA");
        default:
            return QString();
    }
}

QString ResetDeviceDialog::DefaultAddress(int deviceType, const QString& code)
{
    if (deviceType == DeviceType::kHub) {
        return QStringLiteral("192.168.1.3");
    }
    if (deviceType == DeviceType::kArkel) {
        const QChar unit = code.size() >= 15 ? code.at(14) : QChar();
        if (unit == QLatin1Char('1')) {
            return QStringLiteral("192.168.1.11");
        }
        if (unit == QLatin1Char('2')) {
            return QStringLiteral("192.168.1.81");
        }
        if (unit == QLatin1Char('3')) {
            return QStringLiteral("192.168.1.151");
        }
        return QString();
    }
    return QStringLiteral("192.168.1.1%1").arg(code.mid(12, 2));
}

void ResetDeviceDialog::FollowSelectedAdapter()
{
    const uint32_t address = SelectedAdapterAddress();
    // Rebinds only on the first call or when the address changed; an address of 0 is bound like
    // any other.
    if (m_socketsBound && address == m_adapterAddress) {
        return;
    }
    m_adapterAddress = address;
    m_sdk->InitResetSocket(address);
    m_socketsBound = true;
}

void ResetDeviceDialog::on_pushButton_search_clicked()
{
    FollowSelectedAdapter();
    m_sdk->MulticastSearch();
    // Everything from the previous search is dropped, including resets still waiting for a reply.
    m_foundDevices.clear();
    m_deviceRows.clear();
    m_resetRequested.clear();
    m_ui->listWidget_unreset_devices->clear();
    m_ui->listWidget_reset_devices->clear();
    m_probeTimer->start();
}

void ResetDeviceDialog::MsgSdkAckHandle(uchar cmd_set, uchar cmd_id, unsigned char* data_buf,
                                        int data_len)
{
    // Drops replies from other command sets, a null buffer, a buffer too short to hold the result,
    // and failed results.
    if (cmd_set != kGeneralSet || data_buf == nullptr || data_len <= kOffsetResult ||
        data_buf[kOffsetResult] != 0) {
        return;
    }
    if (cmd_id == kSearchId && data_len >= kSearchReplySize) {
        // A repeated reply from the same device overwrites its type.
        m_foundDevices.insert(ReadCode(data_buf + kOffsetCode), data_buf[kOffsetType]);
    } else if (cmd_id == kResetId && data_len >= kResetReplySize) {
        const QString code = ReadCode(data_buf + kOffsetCode);
        // Reset replies for codes that are not pending are ignored, so a second reply after the
        // row has moved does nothing.
        if (m_resetRequested.contains(code)) {
            MoveResetDevice(code);
        }
    }
}

void ResetDeviceDialog::ProbeTimeoutHandle()
{
    m_probeTimer->stop();
    m_ui->listWidget_unreset_devices->clear();
    m_deviceRows.clear();
    for (auto it = m_foundDevices.cbegin(); it != m_foundDevices.cend(); ++it) {
        const QString label = DeviceLabel(it.value());
        if (label.isEmpty()) {
            continue;
        }
        auto* item = new QListWidgetItem(m_ui->listWidget_unreset_devices);
        auto* box = new QCheckBox(it.key() + QStringLiteral("  ") + label);
        m_ui->listWidget_unreset_devices->setItemWidget(item, box);
        m_deviceRows.insert(it.key(), box);
    }
}

void ResetDeviceDialog::on_pushButton_reset_clicked()
{
    // Pending requests from earlier clicks stay in m_resetRequested, so their replies can still
    // move rows.
    m_ui->listWidget_reset_devices->clear();
    for (auto it = m_deviceRows.cbegin(); it != m_deviceRows.cend(); ++it) {
        if (it.value()->isChecked()) {
            m_resetRequested.insert(it.key());
            m_sdk->MulticastResetDevice(it.key(), 1);
        }
    }
}

void ResetDeviceDialog::MoveResetDevice(const QString& code)
{
    // Codes without a row, for example ones filtered out by the timeout handler, are ignored.
    QCheckBox* box = m_deviceRows.value(code, nullptr);
    if (box == nullptr) {
        return;
    }
    QListWidget* list = m_ui->listWidget_unreset_devices;
    // The text is copied first because the checkbox is deleted along with its list row.
    const QString text = box->text();
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemWidget(list->item(i)) == box) {
            delete list->takeItem(i);
            break;
        }
    }
    // -1 for an unknown code falls through to the last branch of DefaultAddress.
    const QString address = DefaultAddress(m_foundDevices.value(code, -1), code);
    m_ui->listWidget_reset_devices->addItem(text + QLatin1Char(' ') + address);
    m_deviceRows.remove(code);
    m_resetRequested.remove(code);
}
