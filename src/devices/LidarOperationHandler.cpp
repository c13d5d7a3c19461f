/*
 * Carries the commands of one standalone sensor over its SDK link, and turns every acknowledgement
 * from that link into results, signals and changes to the owning device. A request takes one of
 * three paths: it passes straight to a link call, or it waits in a local event loop through
 * SendAndWait, or it is sent without waiting so that its reply is handled later. HandleSdkAck
 * splits each acknowledgement into a return code and data and routes it by command set. The
 * handlers then record a result flag, emit a signal, write decoded values into the owner through
 * LidarReplySink, and call Settle so that a waiting request can finish.
 */
#include "LidarOperationHandler.h"

#include <algorithm>

#include <QDebug>

#include "core/byte_io.h"
#include "devices/DeviceBase.h"
#include "devices/IdleDisposal.h"
#include "devices/LidarReplySink.h"
#include "devices/lidar_ack.h"
#include "protocols/sdk/SdkLidar.h"

namespace {

// Caps the copy of an IP-info reply kept in m_ipInfo: a 2000-byte reply keeps its first 1500
// bytes, while ApplyIpInfo still sees all 2000.
constexpr int kMaxIpInfoBytes = 1500;
// Room for a reply the link copies out of a command nobody waits for; the copy is unused.
constexpr int kUnusedReplyCapacity = 1500;
constexpr uint8_t kWorkModeBusy = 2;  // the sensor accepts and changes its mode later

}  // namespace

LidarOperationHandler::LidarOperationHandler(SdkLidar* sdkLidar, LidarReplySink* owner)
    : SdkOperationHandler(sdkLidar, "command"), m_owner(owner)
{
}

LidarOperationHandler::~LidarOperationHandler() = default;

LidarReplySink* LidarOperationHandler::Owner() const
{
    return m_owner;
}

// Returns the owner's IdleDisposal, or null once the handler has no owner.
IdleDisposal* LidarOperationHandler::OwnerDisposal() const
{
    LidarReplySink* owner = Owner();
    return owner != nullptr ? &owner->Disposal() : nullptr;
}

int LidarOperationHandler::Handshake(uint32_t deviceAddress, uint16_t devicePort,
                                     uint32_t hostAddress, uint16_t hostPort)
{
    if (m_sdk == nullptr) {
        return -1;
    }
    // Folds the link's result into 1 for any positive value and -1 for zero or below, so a zero
    // result counts as a failure.
    return m_sdk->Handshake(deviceAddress, devicePort, hostAddress, hostPort, true) > 0 ? 1 : -1;
}

int LidarOperationHandler::Disconnect()
{
    if (m_sdk == nullptr) {
        return -1;
    }
    return m_sdk->Disconnect() > 0 ? 1 : -1;
}

// returnCode is written only when the link call succeeds; after a -1 the caller's variable keeps
// whatever it held.
int LidarOperationHandler::SetWorkMode(int mode, int& returnCode)
{
    if (Owner() == nullptr || m_sdk == nullptr) {
        return -1;
    }
    int code = 0;
    // The mode is cut to one byte, so 258 is sent as 2.
    if (m_sdk->SetWorkMode(static_cast<uint8_t>(mode), &code) < 0) {
        return -1;
    }
    returnCode = code;
    return 1;
}

int LidarOperationHandler::SetReturnMode(int mode)
{
    // Unlike Handshake, this passes the link's result through unchanged, including zero.
    return m_sdk != nullptr ? m_sdk->SetReturnMode(static_cast<uint8_t>(mode), true) : -1;
}

int LidarOperationHandler::SetFan(bool on)
{
    return m_sdk != nullptr ? m_sdk->SetFan(on, true) : -1;
}

int LidarOperationHandler::SetImuRate(int rate)
{
    return m_sdk != nullptr ? m_sdk->SetImuRate(static_cast<uint8_t>(rate), true) : -1;
}

int LidarOperationHandler::SetRainFogSuppression(bool on)
{
    if (m_sdk == nullptr) {
        return -1;
    }
    return m_sdk->SetRainFogSuppression(on, true) > 0 ? 1 : -1;
}

int LidarOperationHandler::SetIpConfig(const IpConfig& config)
{
    if (m_sdk == nullptr) {
        return -1;
    }
    // The link's result returns as it is; each of the three addresses is first packed by
    // OctetsToIpNumber.
    return m_sdk->SetIpConfig(static_cast<uint8_t>(config.mode), OctetsToIpNumber(config.address),
                              OctetsToIpNumber(config.mask), OctetsToIpNumber(config.gateway));
}

int LidarOperationHandler::WriteConfigParams(const QVector<KeyValueParam>& params)
{
    if (m_sdk == nullptr) {
        return -1;
    }
    int code = -1;
    int value16 = -1;
    int value8 = -1;
    // Returns -1 when the link call itself fails, 1 only when the link reports the success code,
    // and 0 for any other code.
    if (m_sdk->WriteConfigParams(params, &code, &value16, &value8, true) < 0) {
        return -1;
    }
    return code == kSdkReturnSuccess ? 1 : 0;
}

int LidarOperationHandler::ReadExtrinsics(float& roll, float& pitch, float& yaw, int32_t& x,
                                          int32_t& y, int32_t& z)
{
    // The link call sends into a throwaway buffer without waiting; the reply bytes come back in
    // data when the acknowledgement settles this wait, and they are decoded here.
    QByteArray data;
    const bool ok = SendAndWait(
        static_cast<uint8_t>(SdkCommandSet::Lidar),
        static_cast<uint8_t>(SdkLidarCommandId::GetExtrinsics),
        [this](int& seq) {
            uint8_t unused[kUnusedReplyCapacity];
            return m_sdk->GetExtrinsics(unused, sizeof(unused), false, &seq);
        },
        &data);
    const auto e = ok ? ReadLidarExtrinsics(reinterpret_cast<const uint8_t*>(data.constData()),
                                            static_cast<size_t>(data.size()))
                      : std::nullopt;
    // A failed wait or a reply too short to decode returns -1 and leaves all six outputs
    // unchanged.
    if (!e) {
        return -1;
    }
    roll = e->roll;
    pitch = e->pitch;
    yaw = e->yaw;
    x = e->x;
    y = e->y;
    z = e->z;
    return 1;
}

int LidarOperationHandler::WriteExtrinsics(float roll, float pitch, float yaw, int32_t x, int32_t y,
                                           int32_t z)
{
    const bool ok = SendAndWait(
        static_cast<uint8_t>(SdkCommandSet::Lidar),
        static_cast<uint8_t>(SdkLidarCommandId::SetExtrinsics),
        [&](int& seq) { return m_sdk->SetExtrinsics(roll, pitch, yaw, x, y, z, false, &seq); });
    return ok ? 1 : -1;
}

int LidarOperationHandler::SetCoordinateSystem(int system)
{
    const bool ok = SendAndWait(
        static_cast<uint8_t>(SdkCommandSet::General),
        static_cast<uint8_t>(SdkGeneralCommandId::CoordinateSystem), [&](int& seq) {
            return m_sdk->SetCoordinateSystem(static_cast<uint8_t>(system), false, &seq);
        });
    // The owner's coordinate field changes only after the sensor acknowledged success; a failure
    // or a missing owner leaves it as it was.
    LidarReplySink* owner = Owner();
    if (!ok || owner == nullptr) {
        return -1;
    }
    owner->SetCoordinateSystemField(system);
    return 1;
}

int LidarOperationHandler::ReadIpConfig(IpConfig& config)
{
    LidarReplySink* owner = Owner();
    // Only the mode is written to the owner here; the mask and the gateway reach it through
    // ApplyIpInfo when the IpInfo acknowledgement is handled.
    if (owner == nullptr || !ReadIpInfo(config)) {
        return -1;
    }
    owner->SetIpMode(config.mode);
    return 1;
}

int LidarOperationHandler::SetSampling(int start)
{
    // A stop is not waited for, and it reports 1 even with no link; the owner's sampling flag is
    // left as it was. Any nonzero start, for example 2, counts as a start.
    if (start == 0) {
        if (m_sdk != nullptr) {
            m_sdk->SetSampling(false, true);
        }
        return 1;
    }
    const bool ok = SendAndWait(static_cast<uint8_t>(SdkCommandSet::General),
                                static_cast<uint8_t>(SdkGeneralCommandId::Sampling),
                                [&](int& seq) { return m_sdk->SetSampling(true, false, &seq); });
    LidarReplySink* owner = Owner();
    if (!ok || owner == nullptr) {
        return -1;
    }
    // The flag is set only after the start was acknowledged as a success.
    owner->SetSamplingFlag(true);
    return 1;
}

// Each query sends without waiting and ignores its local copy; the value reaches the owner later
// through HandleSdkAck.
int LidarOperationHandler::QueryFirmwareType()
{
    QString unused;
    return m_sdk != nullptr ? m_sdk->QueryFirmwareTypeText(&unused, false) : -1;
}

int LidarOperationHandler::QueryDeviceInfo()
{
    return m_sdk != nullptr ? m_sdk->QueryDeviceInfo() : -1;
}

int LidarOperationHandler::QueryExtrinsics()
{
    uint8_t unused[kUnusedReplyCapacity];
    return m_sdk != nullptr ? m_sdk->GetExtrinsics(unused, sizeof(unused), false) : -1;
}

int LidarOperationHandler::QueryIpInfo()
{
    uint8_t unused[kUnusedReplyCapacity];
    return m_sdk != nullptr ? m_sdk->GetIpInfo(unused, sizeof(unused), false) : -1;
}

int LidarOperationHandler::QueryFan()
{
    uint8_t unused = 0;
    return m_sdk != nullptr ? m_sdk->GetFanState(&unused, false) : -1;
}

int LidarOperationHandler::QueryReturnMode()
{
    uint8_t unused = 0;
    return m_sdk != nullptr ? m_sdk->GetReturnMode(&unused, false) : -1;
}

int LidarOperationHandler::QueryImuRate()
{
    uint8_t unused = 0;
    return m_sdk != nullptr ? m_sdk->GetImuRate(&unused, false) : -1;
}

int LidarOperationHandler::QueryConfigParams(const QVector<KeyValueParam>& params)
{
    if (m_sdk == nullptr) {
        return -1;
    }
    // The link works on a copy, so the caller's list is left untouched whatever the link does with
    // it.
    QVector<KeyValueParam> keys = params;
    int code = 0;
    int value16 = 0;
    int value8 = 0;
    return m_sdk->ReadConfigParams(keys, &code, &value16, &value8, false);
}

void LidarOperationHandler::HandleSdkAck(uint8_t cmdSet, uint8_t cmdId, const uint8_t* payload,
                                         int length, int seq)
{
    // A payload shorter than the acknowledgement header carries no return code: retCode defaults
    // to 1, data is null and size is 0.
    const bool hasReturnCode = payload != nullptr && length >= static_cast<int>(kSdkAckHeaderSize);
    const uint8_t retCode = hasReturnCode ? payload[kSdkAckOffsetReturnCode] : 1;
    const uint8_t* data = hasReturnCode ? payload + kSdkAckHeaderSize : nullptr;
    const int size = hasReturnCode ? length - static_cast<int>(kSdkAckHeaderSize) : 0;
    switch (static_cast<SdkCommandSet>(cmdSet)) {
        case SdkCommandSet::General:
            // General acknowledgements also get the raw payload and its length, because
            // ExceptionStatus reads its record from the whole payload.
            HandleGeneralAck(cmdId, retCode, payload, length, data, size, seq);
            break;
        case SdkCommandSet::Lidar:
            HandleLidarAck(cmdId, retCode, data, size, seq);
            break;
        default:
            break;
    }
}

void LidarOperationHandler::HandleGeneralAck(uint8_t cmdId, uint8_t retCode, const uint8_t* payload,
                                             int length, const uint8_t* data, int size, int seq)
{
    const uint8_t set = static_cast<uint8_t>(SdkCommandSet::General);
    const bool ok = retCode == kSdkReturnSuccess;
    LidarReplySink* owner = Owner();
    switch (static_cast<SdkGeneralCommandId>(cmdId)) {
        case SdkGeneralCommandId::Handshake:
            // Each waited-for command in this switch follows the same order: it records its flag,
            // emits its signal, then settles the wait matched by seq. A failure settles the wait
            // too, so the waiter sees false instead of running into the time limit.
            m_handshakeOk = ok;
            emit MsgLidarConnectedRcvd();
            Settle(set, cmdId, seq, ok, data, size);
            break;
        case SdkGeneralCommandId::DeviceInfo: {
            // A failed reply, or one whose version cannot be decoded, leaves the owner's firmware
            // version unchanged.
            if (!ok || owner == nullptr) {
                break;
            }
            const auto version = ReadLidarFirmwareVersion(data, static_cast<size_t>(size));
            if (!version) {
                break;
            }
            qDebug() << "get device info handle";
            qDebug() << "firmware version: " << *version;
            owner->SetFirmwareVersion(*version);
            break;
        }
        case SdkGeneralCommandId::Heartbeat: {
            // A failed heartbeat reports the loss and leaves the owner untouched; a successful one
            // whose record cannot be read is ignored.
            if (!ok) {
                emit MsgLidarLostHeartBeat();
                break;
            }
            const auto heartbeat = ReadLidarHeartbeat(data, static_cast<size_t>(size));
            if (heartbeat && owner != nullptr) {
                // The owner gets the raw heartbeat bytes together with the status code decoded
                // from them.
                owner->ApplyHeartbeat(data, static_cast<size_t>(size), heartbeat->statusCode);
            }
            break;
        }
        case SdkGeneralCommandId::Sampling:
            m_samplingOk = ok;
            emit MsgLidarSampleAckRcvd();
            Settle(set, cmdId, seq, ok, data, size);
            break;
        case SdkGeneralCommandId::CoordinateSystem:
            m_coordinateSystemOk = ok;
            emit MsgLidarPclTypeChanged();
            Settle(set, cmdId, seq, ok, data, size);
            break;
        case SdkGeneralCommandId::Disconnect:
            m_disconnectOk = ok;
            emit MsgLidarDisconnectedRcvd();
            Settle(set, cmdId, seq, ok, data, size);
            break;
        case SdkGeneralCommandId::ExceptionStatus: {
            // A pushed message without a return code: the whole payload is the record.
            const auto status =
                ReadLidarExceptionStatus(payload, length > 0 ? static_cast<size_t>(length) : 0);
            if (!status) {
                break;
            }
            if (owner != nullptr) {
                owner->SetStatusCode(*status);
            }
            emit MsgExceptionReceived();
            break;
        }
        case SdkGeneralCommandId::IpInfo: {
            // The stored copy is replaced only on success, so a failed read keeps the previous
            // one; the wait is settled either way.
            m_ipInfoOk = ok;
            if (ok) {
                m_ipInfo = QByteArray(reinterpret_cast<const char*>(data),
                                      std::min(size, kMaxIpInfoBytes));
                ApplyIpInfo(data, size);
            }
            emit MsgReadIpDetailFinished();
            Settle(set, cmdId, seq, ok, data, size);
            break;
        }
        case SdkGeneralCommandId::ReadConfigParams: {
            if (!ok || owner == nullptr) {
                break;
            }
            // Only the first value byte of a high-sensitivity or scan-pattern entry is used; empty
            // values and every other key are skipped.
            for (const KeyValueParam& param :
                 WalkConfigParamReply(data, static_cast<size_t>(size))) {
                if (param.value.empty()) {
                    continue;
                }
                if (param.key == static_cast<uint16_t>(SdkConfigKey::HighSensitivity)) {
                    owner->SetHighSensitivity(param.value[0]);
                } else if (param.key == static_cast<uint16_t>(SdkConfigKey::ScanPattern)) {
                    owner->SetScanPattern(param.value[0]);
                }
            }
            break;
        }
        case SdkGeneralCommandId::FirmwareTypeText:
            if (ok) {
                ApplyFirmwareType(data, size);
            }
            break;
        default:
            break;
    }
}

void LidarOperationHandler::HandleLidarAck(uint8_t cmdId, uint8_t retCode, const uint8_t* data,
                                           int size, int seq)
{
    const uint8_t set = static_cast<uint8_t>(SdkCommandSet::Lidar);
    const bool ok = retCode == kSdkReturnSuccess;
    LidarReplySink* owner = Owner();
    switch (static_cast<SdkLidarCommandId>(cmdId)) {
        case SdkLidarCommandId::SetWorkMode:
            // Both the success code and kWorkModeBusy count as accepted, for the flag and for the
            // settled result alike.
            m_workModeOk = ok || retCode == kWorkModeBusy;
            emit MsgLidarChangedModeFinished();
            Settle(set, cmdId, seq, m_workModeOk, data, size);
            break;
        case SdkLidarCommandId::SetExtrinsics:
            m_extrinsicWriteOk = ok;
            emit MsgSetExternalParamFinished();
            Settle(set, cmdId, seq, ok, data, size);
            break;
        case SdkLidarCommandId::GetExtrinsics: {
            // The flag follows the return code alone, but the wait settles true only when the pose
            // was decoded. A success reply too short to read therefore still makes ReadExtrinsics
            // fail, and it leaves the cached pose and the owner unchanged.
            m_extrinsicReadOk = ok;
            bool applied = false;
            if (ok) {
                qDebug() << "get lidar extrinsic handle";
                const auto e = ReadLidarExtrinsics(data, static_cast<size_t>(size));
                if (e) {
                    m_roll = e->roll;
                    m_pitch = e->pitch;
                    m_yaw = e->yaw;
                    m_x = e->x;
                    m_y = e->y;
                    m_z = e->z;
                    if (owner != nullptr) {
                        owner->SetExtrinsicPose(ExtrinsicsToPose(*e));
                    }
                    applied = true;
                }
            }
            emit MsgGetExternalParamFinished();
            Settle(set, cmdId, seq, applied, data, size);
            break;
        }
        case SdkLidarCommandId::GetFanState:
            // These one-value replies use the first data byte; a reply with no data, or a failure,
            // changes nothing.
            if (ok && size >= 1 && owner != nullptr) {
                qDebug() << "get fan ctrl handle";
                owner->SetFan(data[0]);
            }
            break;
        case SdkLidarCommandId::GetReturnMode:
            if (ok && size >= 1 && owner != nullptr) {
                qDebug() << "get lidar echo handle";
                owner->SetReturnMode(data[0]);
            }
            break;
        case SdkLidarCommandId::GetImuRate:
            if (ok && size >= 1 && owner != nullptr) {
                qDebug() << "get imu freq handle";
                owner->SetImuRate(data[0]);
            }
            break;
        default:
            break;
    }
}

void LidarOperationHandler::ApplyFirmwareType(const uint8_t* data, int size)
{
    LidarReplySink* owner = Owner();
    if (owner == nullptr) {
        return;
    }
    // A negative size is passed as 0. With no text at all only the state is set to an exception.
    // Otherwise the pairs are stored, and the state is normal only when the text is well formed
    // and names an application.
    const FirmwareTypeInfo info = ParseFirmwareTypeText(data, size > 0 ? size : 0);
    if (!info.hasData) {
        owner->SetFirmwareState(DeviceState::kFirmwareException);
        return;
    }
    owner->SetFirmwareInfo(info.pairs);
    owner->SetFirmwareState(info.wellFormed && info.application ? DeviceState::kNormal
                                                                : DeviceState::kFirmwareException);
}

void LidarOperationHandler::ApplyIpInfo(const uint8_t* data, int size)
{
    LidarReplySink* owner = Owner();
    if (owner == nullptr || data == nullptr) {
        return;
    }
    // Only two reply lengths are understood. The short one carries the mode alone and sets the
    // mask and the gateway to 0. The full one reads the mask and the gateway big-endian from bytes
    // 5 and 9. Any other length leaves the owner unchanged.
    if (size == static_cast<int>(kLidarIpInfoShortSize)) {
        owner->SetIpInfo(data[0], 0, 0);
    } else if (size == static_cast<int>(kLidarIpInfoFullSize)) {
        owner->SetIpInfo(data[0], ReadBe32(data + 5), ReadBe32(data + 9));
    }
}
