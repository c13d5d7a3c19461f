/*
 * Carries out SDK link commands for a hub: the coordinate system, IP, switch and slot power
 * settings, sub-lidar poses and per-code values, and sampling. Results the link accepts are passed
 * to the owning HubReplySink. Two timers, started at construction, poll sub-lidar status and the
 * sub-lidar list, but only between Connect and Disconnect. Replies arrive in HandleSdkAck, which
 * splits off the return code and dispatches by command set; the handlers record outcome flags,
 * settle waiting sends and forward parsed data to the owner. Acknowledged rain-fog settings are
 * held over status reports until a poll sent after them answers.
 */
#include "HubOperationHandler.h"

#include <algorithm>
#include <vector>

#include <QDebug>
#include <QTimer>

#include "core/byte_io.h"
#include "devices/HubReplySink.h"
#include "devices/IdleDisposal.h"
#include "devices/IdleDisposal.h"
#include "devices/hub_wire.h"
#include "devices/lidar_ack.h"
#include "protocols/sdk/SdkLidar.h"
#include "protocols/v1/LidarAPI.h"

namespace {

// These are the command-set bytes that HandleSdkAck compares each reply against.
constexpr uint8_t kGeneral = static_cast<uint8_t>(SdkCommandSet::General);
constexpr uint8_t kHub = static_cast<uint8_t>(SdkCommandSet::Hub);

// These overloads turn either command-id enum into the byte used in replies, in SendAndWait and in
// Settle.
constexpr uint8_t Id(SdkGeneralCommandId id)
{
    return static_cast<uint8_t>(id);
}

constexpr uint8_t Id(SdkHubCommandId id)
{
    return static_cast<uint8_t>(id);
}

// The IP information data: mode, address, mask, gateway.
constexpr int kIpInfoFullSize = 13;
// For a reply of this size, ApplyIpInfo reads only the mode byte and passes zeros for the two
// words it would read at offsets 5 and 9 of a full reply.
constexpr int kIpInfoModeOnlySize = 5;

uint32_t Numeric(const uint8_t* octets)
{
    // Reads four bytes big-endian, the order in which address octets are laid out.
    return ReadBe32(octets);
}

// Whether the command numbered seq was sent after the one numbered than; the link numbers its
// commands in the order it sends them, modulo 2^16.
bool RequestedAfter(uint16_t seq, uint16_t than)
{
    // Example: for seq 2 and than 65534, the difference wraps to 4, which is positive, so 2 counts
    // as later. For seq 65534 and than 2, it gives 65532, which is -4 as int16, so not later.
    // Equal numbers count as not later.
    return static_cast<int16_t>(static_cast<uint16_t>(seq - than)) > 0;
}

}  // namespace

HubOperationHandler::HubOperationHandler(SdkLidar* sdk, HubReplySink* owner, int pollIntervalMs)
    : SdkOperationHandler(sdk, "hub command"),
      m_owner(owner),
      m_statusTimer(new QTimer(this)),
      m_listTimer(new QTimer(this))
{
    // Both timers run from construction; their timeouts reach this handler only while Connect's
    // connections stand.
    m_statusTimer->setInterval(pollIntervalMs);
    m_listTimer->setInterval(pollIntervalMs);
    m_statusTimer->start();
    m_listTimer->start();
}

HubOperationHandler::~HubOperationHandler()
{
    m_statusTimer->stop();
    m_listTimer->stop();
}

int HubOperationHandler::Connect(uint32_t deviceIp, uint16_t devicePort, uint32_t hostIp,
                                 uint16_t hostPort)
{
    // A failed handshake returns before the polling is wired, so a hub that never connected is not
    // polled.
    if (m_sdk == nullptr || m_sdk->Handshake(deviceIp, devicePort, hostIp, hostPort, true) < 0) {
        return -1;
    }
    // UniqueConnection keeps a repeated Connect from wiring a timer twice, which would send two
    // polls per tick.
    connect(m_statusTimer, &QTimer::timeout, this,
            &HubOperationHandler::ChildLidarStatusTimeoutHandle, Qt::UniqueConnection);
    connect(m_listTimer, &QTimer::timeout, this, &HubOperationHandler::ChildLidarInfoTimeoutHandle,
            Qt::UniqueConnection);
    return 1;
}

int HubOperationHandler::Disconnect()
{
    // Polling is unwired first, even when m_sdk is null or the link's disconnect then fails.
    disconnect(m_statusTimer, &QTimer::timeout, this,
               &HubOperationHandler::ChildLidarStatusTimeoutHandle);
    disconnect(m_listTimer, &QTimer::timeout, this,
               &HubOperationHandler::ChildLidarInfoTimeoutHandle);
    return m_sdk != nullptr && m_sdk->Disconnect() >= 0 ? 1 : -1;
}

int HubOperationHandler::Reboot()
{
    return m_sdk != nullptr ? m_sdk->Reboot() : -1;
}

int HubOperationHandler::SetCoordinateSystem(int system)
{
    // The system must fit in one byte. The owner's field changes only after the link reports
    // success.
    if (m_owner == nullptr || m_sdk == nullptr || system < 0 || system > 255 ||
        m_sdk->SetCoordinateSystem(static_cast<uint8_t>(system), true) < 0) {
        return -1;
    }
    m_owner->SetCoordinateSystemField(system);
    return 1;
}

int HubOperationHandler::SetIpConfig(const IpConfig& config)
{
    // Only the mode is range-checked; each address goes through OctetsToIpNumber.
    if (m_sdk == nullptr || config.mode < 0 || config.mode > 255) {
        return -1;
    }
    return m_sdk->SetIpConfig(static_cast<uint8_t>(config.mode), OctetsToIpNumber(config.address),
                              OctetsToIpNumber(config.mask), OctetsToIpNumber(config.gateway));
}

int HubOperationHandler::SetHubSwitch(uint8_t value)
{
    return m_sdk != nullptr ? m_sdk->HubSetSwitch6(value, true) : -1;
}

int HubOperationHandler::SetSlotPower(int slot, int on)
{
    // Only slots 1 to 9 and on values 0 or 1 are sent; any link result below 1 becomes -1.
    if (m_sdk == nullptr || slot < 1 || slot > 9 || on < 0 || on > 1) {
        return -1;
    }
    return m_sdk->HubSetSlotPower(static_cast<uint8_t>(slot), static_cast<uint8_t>(on)) >= 1 ? 1
                                                                                             : -1;
}

int HubOperationHandler::ReadSubLidarExtrinsics(QMap<QString, ExtrinsicPose>& poses)
{
    if (m_sdk == nullptr) {
        return -1;
    }
    // The link copies the payload without telling its length; the zeros behind it can only
    // read as entries without a code, which are passed over.
    std::vector<uint8_t> payload(kReplyCapacity, 0);
    if (m_sdk->HubGetSubLidarExtrinsics(payload.data(), kReplyCapacity, true) < 0) {
        return -1;
    }
    // poses is cleared only after a successful read, so a failure leaves the caller's map as it
    // was.
    poses.clear();
    const QMap<QString, ExtrinsicPose> read = ReadHubSubLidarPoses(
        payload.data() + kSdkAckHeaderSize, payload.size() - kSdkAckHeaderSize);
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (!it.key().isEmpty()) {
            poses.insert(it.key(), it.value());
        }
    }
    return 1;
}

int HubOperationHandler::SetSubLidarWorkMode(const QMap<QString, uint8_t>& modes,
                                             QMap<QString, uint8_t>& results)
{
    // An empty optional, meaning HubCodeByteRequest refused the map, ends the call with -1 before
    // anything is sent.
    const std::optional<std::vector<uint8_t>> request = HubCodeByteRequest(modes);
    if (m_sdk == nullptr || !request) {
        return -1;
    }
    std::vector<uint8_t> reply(kReplyCapacity);
    int length = 0;
    if (m_sdk->HubSetSubLidarMode(request->data(), static_cast<int>(request->size()), reply.data(),
                                  kReplyCapacity, &length) < 0) {
        return -1;
    }
    const QMap<QString, uint8_t> read =
        ReadHubSetResults(reply.data(), static_cast<size_t>(length));
    // Results are inserted without clearing results first, so the caller's other entries stay and
    // same-code entries are overwritten.
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        results.insert(it.key(), it.value());
    }
    return 1;
}

int HubOperationHandler::SetSubLidarRainFog(bool on, const QStringList& codes)
{
    const std::optional<std::vector<uint8_t>> request = HubCodeByteRequest(codes, on ? 1 : 0);
    if (m_sdk == nullptr || !request) {
        return -1;
    }
    // Stays -1 unless the link reports the number it sent the command with; without it no
    // acknowledgement is recorded.
    int seq = -1;
    const int result = m_sdk->HubSetSubLidarRainFog(request->data(),
                                                    static_cast<int>(request->size()), true, &seq);
    if (result >= 1 && seq >= 0) {
        for (const QString& code : codes) {
            // Each code is remembered with the command's number and value, replacing any earlier
            // entry, so KeepAcknowledgedRainFog can hold the value over older polls.
            m_rainFogAcknowledged.insert(code, {static_cast<uint16_t>(seq), on ? 1 : 0});
        }
    }
    return result;
}

int HubOperationHandler::SetSubLidarReturnModes(const QMap<QString, uint8_t>& modes)
{
    // The three setters share SetSubLidarValues, which picks the link call and the owner's apply
    // method by cmdId.
    return SetSubLidarValues(Id(SdkHubCommandId::SetSubLidarReturnModes), modes);
}

int HubOperationHandler::SetSubLidarFans(const QMap<QString, uint8_t>& values)
{
    return SetSubLidarValues(Id(SdkHubCommandId::SetSubLidarFans), values);
}

int HubOperationHandler::SetSubLidarImuRates(const QMap<QString, uint8_t>& rates)
{
    return SetSubLidarValues(Id(SdkHubCommandId::SetSubLidarImuRates), rates);
}

int HubOperationHandler::SetSubLidarValues(uint8_t cmdId, const QMap<QString, uint8_t>& values)
{
    if (m_sdk == nullptr || m_owner == nullptr) {
        return -1;
    }
    std::vector<uint8_t> reply(kReplyCapacity);
    int length = 0;
    int result = -1;
    switch (static_cast<SdkHubCommandId>(cmdId)) {
        case SdkHubCommandId::SetSubLidarReturnModes:
            result = m_sdk->HubSetSubLidarReturnModes(values, reply.data(), kReplyCapacity, &length,
                                                      true);
            break;
        case SdkHubCommandId::SetSubLidarFans:
            result = m_sdk->HubSetSubLidarFans(values, reply.data(), kReplyCapacity, &length, true);
            break;
        // Any id other than the two above is treated as IMU rates; the three public callers only
        // pass these three ids.
        default:
            result =
                m_sdk->HubSetSubLidarImuRates(values, reply.data(), kReplyCapacity, &length, true);
            break;
    }
    // Here a link result of 0 also counts as failure, and no value reaches the owner.
    if (result < 1) {
        return -1;
    }
    QMap<QString, uint8_t> accepted;
    const QMap<QString, uint8_t> read =
        ReadHubSetResults(reply.data(), static_cast<size_t>(length));
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        // A per-code result of 0 means the hub accepted that code. Example: for values {A:1, B:2}
        // and a reply of {A:0, B:3}, only A=1 is applied.
        if (it.value() == 0) {
            // The value comes from what the caller asked for, not from the reply; a code the
            // caller did not name gets 0.
            accepted.insert(it.key(), values.value(it.key(), 0));
        }
    }
    switch (static_cast<SdkHubCommandId>(cmdId)) {
        case SdkHubCommandId::SetSubLidarReturnModes:
            m_owner->ApplySubLidarReturnModes(accepted);
            break;
        case SdkHubCommandId::SetSubLidarFans:
            m_owner->ApplySubLidarFans(accepted);
            break;
        default:
            m_owner->ApplySubLidarImuRates(accepted);
            break;
    }
    return 1;
}

int HubOperationHandler::WriteSubLidarConfig(const QVector<SubLidarParams>& entries)
{
    if (m_sdk == nullptr) {
        return -1;
    }
    int code = -1;
    int value16 = -1;
    int value8 = -1;
    if (m_sdk->HubWriteSubLidarConfig(entries, &code, &value16, &value8, true) < 0) {
        return -1;
    }
    // A successful link call is not enough: the code it hands back must also be 0.
    return code == 0 ? 1 : -1;
}

int HubOperationHandler::ReadIpConfig(IpConfig& config)
{
    return ReadIpInfo(config) ? 1 : -1;
}

int HubOperationHandler::WriteSubLidarExtrinsics(const QMap<QString, ExtrinsicPose>& poses)
{
    const std::optional<std::vector<uint8_t>> request = HubPoseRequest(poses);
    if (!request) {
        return -1;
    }
    // The lambda passes out the sequence number the link sent with. HandleHub later calls Settle
    // with the same set, id and number when the reply arrives.
    const bool ok = SendAndWait(kHub, Id(SdkHubCommandId::SetSubLidarExtrinsics), [&](int& seq) {
        return m_sdk->HubSetSubLidarExtrinsics(request->data(), static_cast<int>(request->size()),
                                               false, &seq);
    });
    return ok ? 1 : -1;
}

int HubOperationHandler::SetSampling(bool start)
{
    if (m_owner == nullptr || m_sdk == nullptr) {
        return -1;
    }
    if (!start) {
        // The link counts a stop as done once it is sent; waiting for that inside the link
        // keeps the stop's own report out of the way of a later start.
        if (m_sdk->SetSampling(false, true) < 0) {
            return -1;
        }
        // The owner's flag goes false as soon as the link's call returns.
        m_owner->SetSamplingFlag(false);
        return 1;
    }
    // A start is sent without waiting inside the link; HandleGeneral settles it when the Sampling
    // reply comes back.
    const bool ok = SendAndWait(kGeneral, Id(SdkGeneralCommandId::Sampling),
                                [this](int& seq) { return m_sdk->SetSampling(true, false, &seq); });
    if (!ok || m_owner == nullptr) {
        return -1;
    }
    m_owner->SetSamplingFlag(true);
    return 1;
}

int HubOperationHandler::QueryFirmwareType()
{
    if (m_sdk == nullptr) {
        return -1;
    }
    // These queries only send. Each answer is applied when its reply reaches HandleGeneral or
    // HandleHub, not through a return value.
    return m_sdk->QueryFirmwareTypeText(nullptr, false);
}

int HubOperationHandler::QueryIpInfo()
{
    if (m_sdk == nullptr) {
        return -1;
    }
    return m_sdk->GetIpInfo(nullptr, 0, false);
}

int HubOperationHandler::QueryDeviceInfo()
{
    if (m_sdk == nullptr) {
        return -1;
    }
    return m_sdk->QueryDeviceInfo();
}

int HubOperationHandler::QuerySubLidarList()
{
    if (m_sdk == nullptr) {
        return -1;
    }
    return m_sdk->HubQuerySubLidarList();
}

int HubOperationHandler::QuerySlotPower()
{
    if (m_sdk == nullptr) {
        return -1;
    }
    return m_sdk->HubQuerySlotPower(nullptr, 0, false);
}

int HubOperationHandler::QuerySubLidarExtrinsics()
{
    if (m_sdk == nullptr) {
        return -1;
    }
    return m_sdk->HubGetSubLidarExtrinsics(nullptr, 0, false);
}

int HubOperationHandler::QuerySubLidarFans(const QStringList& codes)
{
    if (m_sdk == nullptr) {
        return -1;
    }
    return m_sdk->HubGetSubLidarFans(codes, nullptr, 0, false);
}

int HubOperationHandler::QuerySubLidarReturnModes(const QStringList& codes)
{
    if (m_sdk == nullptr) {
        return -1;
    }
    return m_sdk->HubGetSubLidarReturnModes(codes, nullptr, 0, false);
}

int HubOperationHandler::QuerySubLidarImuRates(const QStringList& codes)
{
    if (m_sdk == nullptr) {
        return -1;
    }
    return m_sdk->HubGetSubLidarImuRates(codes, nullptr, 0, false);
}

int HubOperationHandler::QuerySubLidarConfig(const QVector<SubLidarParams>& entries)
{
    if (m_sdk == nullptr) {
        return -1;
    }
    return m_sdk->HubReadSubLidarConfig(entries);
}

int HubOperationHandler::ConnectApiAck(LidarAPI* api)
{
    if (api == nullptr) {
        return -1;
    }
    // The old-style SIGNAL string names this object's MsgApiAck signal by its exact signature; a
    // different signature would not match.
    return api->ConnectApiAck(this, SIGNAL(MsgApiAck(int, int, unsigned char*, int)));
}

void HubOperationHandler::ChildLidarStatusTimeoutHandle()
{
    if (m_sdk != nullptr) {
        // Status replies from this poll reach HandleHub as SubLidarStatus.
        m_sdk->HubQuerySubLidarStatus();
    }
}

void HubOperationHandler::ChildLidarInfoTimeoutHandle()
{
    QuerySubLidarList();
}

IdleDisposal* HubOperationHandler::OwnerDisposal() const
{
    // Returns null when there is no owner; otherwise the owner's disposal object.
    return m_owner != nullptr ? &m_owner->Disposal() : nullptr;
}

void HubOperationHandler::HandleSdkAck(uint8_t cmdSet, uint8_t cmdId, const uint8_t* payload,
                                       int length, int seq)
{
    // The link's own report of a sent stop carries one byte and no payload; it counts as done.
    const bool stopNote = cmdSet == kGeneral && cmdId == Id(SdkGeneralCommandId::Sampling) &&
                          payload == nullptr && length == 1;
    // returnCode starts at 1, meaning not ok, so a reply shorter than the ack header counts as
    // failed and carries no data.
    int returnCode = 1;
    const uint8_t* data = nullptr;
    int size = 0;
    if (stopNote) {
        // A stop note counts as success with no data, so the Sampling case settles it as done.
        returnCode = 0;
    } else if (payload != nullptr && length >= static_cast<int>(kSdkAckHeaderSize)) {
        returnCode = payload[kSdkAckOffsetReturnCode];
        data = payload + kSdkAckHeaderSize;
        size = length - static_cast<int>(kSdkAckHeaderSize);
    }
    // Replies from any other command set are dropped.
    if (cmdSet == kGeneral) {
        HandleGeneral(cmdId, returnCode, data, size, length, payload, seq);
    } else if (cmdSet == kHub) {
        HandleHub(cmdId, returnCode, data, size, length, seq);
    }
}

void HubOperationHandler::HandleGeneral(uint8_t id, int returnCode, const uint8_t* data, int size,
                                        int rawLength, const uint8_t* payload, int seq)
{
    const bool ok = returnCode == 0;
    switch (static_cast<SdkGeneralCommandId>(id)) {
        case SdkGeneralCommandId::Handshake:
            // Each outcome flag is set before its signal, so a slot connected to that signal
            // already reads the new result.
            m_handshakeOk = ok;
            emit MsgLidarConnectedRcvd();
            break;
        case SdkGeneralCommandId::DeviceInfo:
            // At least four bytes are needed; they are logged as a dotted version and passed to
            // HubFirmwareText.
            if (ok && size >= 4 && m_owner != nullptr) {
                qDebug().noquote() << QStringLiteral("firmware version: %1.%2.%3.%4")
                                          .arg(data[0])
                                          .arg(data[1])
                                          .arg(data[2])
                                          .arg(data[3]);
                m_owner->SetFirmwareVersion(HubFirmwareText(data));
            }
            break;
        case SdkGeneralCommandId::Heartbeat:
            if (!ok) {
                emit MsgLidarLostHeartBeat();
            } else if (size >= 6 && m_owner != nullptr) {
                // Needs six bytes: byte 0 and a little-endian word at offset 2 go to the owner.
                const uint32_t status = ReadLe32(data + 2);
                m_owner->ApplyHubStatus(data[0], status);
                m_owner->SetHubStatusCode(status);
            }
            break;
        case SdkGeneralCommandId::Sampling:
            // Settle runs before the flag and the signal, for a stop note as well as for a real
            // reply.
            Settle(kGeneral, id, seq, ok, data, size);
            m_samplingOk = ok;
            emit MsgLidarSampleAckRcvd();
            break;
        case SdkGeneralCommandId::CoordinateSystem:
            m_coordinateOk = ok;
            emit MsgLidarPclTypeChanged();
            break;
        case SdkGeneralCommandId::Disconnect:
            m_disconnectOk = ok;
            emit MsgLidarDisconnectedRcvd();
            break;
        case SdkGeneralCommandId::ExceptionStatus:
            // Reads from the raw payload, not from the header-stripped data, and only when that
            // payload is exactly six bytes long.
            if (rawLength == 6 && payload != nullptr && m_owner != nullptr) {
                m_owner->SetHubStatusCode(ReadLe32(payload + 2));
                emit MsgExceptionReceived();
            }
            break;
        case SdkGeneralCommandId::IpInfo:
            Settle(kGeneral, id, seq, ok, data, size);
            m_ipInfoOk = ok;
            if (ok) {
                ApplyIpInfo(data, size);
            }
            emit MsgReadIpDetailFinished();
            break;
        case SdkGeneralCommandId::FirmwareTypeText:
            if (ok) {
                ApplyFirmwareType(data, size);
            }
            break;
        default:
            break;
    }
}

void HubOperationHandler::HandleHub(uint8_t id, int returnCode, const uint8_t* data, int size,
                                    int rawLength, int seq)
{
    const bool ok = returnCode == 0;
    if (m_owner == nullptr) {
        return;
    }
    // n is zero whenever there is no data, so the readers get an empty range rather than a
    // negative size.
    const size_t n = data != nullptr && size > 0 ? static_cast<size_t>(size) : 0;
    switch (static_cast<SdkHubCommandId>(id)) {
        case SdkHubCommandId::SubLidarList:
            if (ok) {
                m_owner->UpdateSubLidarList(ReadHubSubLidarList(data, n));
            }
            break;
        case SdkHubCommandId::SetSubLidarExtrinsics:
            Settle(kHub, id, seq, ok, data, size);
            m_extrinsicWriteOk = ok;
            emit MsgSetExternalParamFinished();
            break;
        case SdkHubCommandId::GetSubLidarExtrinsics:
            if (ok) {
                m_owner->ApplySubLidarExtrinsics(ReadHubSubLidarPoses(data, n));
            }
            emit MsgGetExternalParamFinished();
            break;
        case SdkHubCommandId::SubLidarStatus:
            if (ok) {
                QMap<QString, HubSubLidarStatusEntry> status = ReadHubSubLidarStatus(data, n);
                // Before the owner sees the status, values acknowledged after this poll was sent
                // replace what the hub reported.
                KeepAcknowledgedRainFog(status, seq);
                m_owner->UpdateSubLidarStatus(status);
            }
            break;
        case SdkHubCommandId::SlotPowerState:
            // The slot power mask needs two bytes, read little-endian.
            if (ok && n >= 2) {
                m_owner->SetSlotPowerMask(ReadLe16(data));
            }
            break;
        case SdkHubCommandId::GetSubLidarFans:
            // These Get replies are applied whenever the header fits, whatever their return code.
            if (rawLength >= static_cast<int>(kSdkAckHeaderSize)) {
                m_owner->ApplySubLidarFans(ReadHubSubLidarValues(data, n));
            }
            break;
        case SdkHubCommandId::GetSubLidarReturnModes:
            if (rawLength >= static_cast<int>(kSdkAckHeaderSize)) {
                m_owner->ApplySubLidarReturnModes(ReadHubSubLidarValues(data, n));
            }
            break;
        case SdkHubCommandId::GetSubLidarImuRates:
            if (rawLength >= static_cast<int>(kSdkAckHeaderSize)) {
                m_owner->ApplySubLidarImuRates(ReadHubSubLidarValues(data, n));
            }
            break;
        case SdkHubCommandId::ReadSubLidarConfig:
            if (rawLength >= static_cast<int>(kSdkAckHeaderSize)) {
                m_owner->ApplySubLidarConfig(ReadHubSubLidarConfig(data, n));
            }
            break;
        default:
            break;
    }
}

void HubOperationHandler::KeepAcknowledgedRainFog(QMap<QString, HubSubLidarStatusEntry>& status,
                                                  int seq)
{
    // A reply without a sequence number leaves the status as the hub reported it and keeps every
    // entry.
    if (seq < 0) {
        return;
    }
    for (auto it = m_rainFogAcknowledged.begin(); it != m_rainFogAcknowledged.end();) {
        // Example: a command sent as 10 overrides a status reply numbered 9 or 10; a reply
        // numbered 11 erases the entry, and the hub's own value stands.
        if (RequestedAfter(static_cast<uint16_t>(seq), it.value().seq)) {
            // The hub answered a poll sent after the command: what it says now holds.
            it = m_rainFogAcknowledged.erase(it);
            continue;
        }
        const auto entry = status.find(it.key());
        // A code missing from this report gets nothing added, and its entry waits for a later
        // report.
        if (entry != status.end()) {
            entry.value().rainFog = it.value().on;
        }
        ++it;
    }
}

void HubOperationHandler::ApplyFirmwareType(const uint8_t* data, int size)
{
    if (m_owner == nullptr) {
        return;
    }
    // A null or empty reply is parsed as an empty range.
    m_owner->SetFirmwareType(
        ParseFirmwareTypeText(data, data != nullptr && size > 0 ? static_cast<size_t>(size) : 0));
}

void HubOperationHandler::ApplyIpInfo(const uint8_t* data, int size)
{
    if (m_owner == nullptr) {
        return;
    }
    // Sizes other than 5 and 13 are ignored, leaving the owner's IP information unchanged.
    if (size == kIpInfoModeOnlySize) {
        m_owner->SetIpInfo(data[0], 0, 0);
    } else if (size == kIpInfoFullSize) {
        // Bytes 1 to 4 are not read here; the two words passed come from offsets 5 and 9.
        m_owner->SetIpInfo(data[0], Numeric(data + 5), Numeric(data + 9));
    }
}
