/*
 * Drives a sensor connected directly to the PC over one of two links, chosen by Connect: the SDK
 * link, reached through the operation handler, or the first-generation LidarAPI link. The
 * parameter setters send through the handler and update the cached field only on success; the
 * getters in the header read that cache. The handler reports replies back through the
 * LidarReplySink methods at the end, which update the same fields and emit the change signals.
 * State changes go through ChangeStateGuarded, and where its result is tested, MsgLidarStateUpdate
 * is emitted only when it reports a change.
 */
#include "DeviceLidar.h"

#include <QHostAddress>

#include "devices/LidarOperationHandler.h"
#include "devices/lidar_ack.h"
#include "protocols/sdk/SdkLidar.h"
#include "protocols/v1/LidarAPI.h"

namespace {

// What a sensor's first-generation connect names: command set, receiver type and index.
constexpr int kV1CommandSet = 50;
constexpr int kV1ReceiverType = 13;
constexpr int kV1ReceiverIndex = 5;

QString DottedAddress(uint32_t address)
{
    return QHostAddress(address).toString();
}

}  // namespace

DeviceLidar::DeviceLidar(const QString& code, const QString& codeText, int32_t type,
                         const SdkLinkTiming& timing)
    : DeviceBase(code, codeText, DeviceKind::kSensor, type)
{
    // Both links are created whatever protocol Connect later uses; the handler works on the SDK
    // link and reports back to this object. All three are owned here and deleted in the
    // destructor.
    m_sdkLidar = new SdkLidar(timing);
    m_lidarApi = new LidarAPI(timing.v1TickMs);
    m_handler = new LidarOperationHandler(m_sdkLidar, this);
    connect(m_handler, &LidarOperationHandler::MsgLidarLostHeartBeat, this,
            &DeviceLidar::MsgLostHeartBeatHandle);
    connect(m_handler, &LidarOperationHandler::MsgExceptionReceived, this,
            &DeviceLidar::MsgLidarExceptionRcvHandle);
    m_statePriorities = kDeviceStatePriorities;
}

DeviceLidar::~DeviceLidar()
{
    delete m_sdkLidar;
    delete m_lidarApi;
    delete m_handler;
}

int DeviceLidar::Connect(uint32_t hostAddress, uint16_t& hostPort, uint32_t deviceAddress,
                         uint16_t devicePort, int32_t protocol)
{
    // Any protocol other than kSdk takes the first-generation path below.
    if (protocol == DeviceProtocol::kSdk) {
        if (m_handler->Handshake(deviceAddress, devicePort, hostAddress, hostPort) < 0) {
            return -1;
        }
        m_hostAddress = hostAddress;
        // The caller's hostPort is left as passed; the recorded host port is the one the SDK link
        // reports after the handshake.
        m_hostPort = m_sdkLidar->GetHostCommandPort();
        m_ipAddress = deviceAddress;
        m_devicePort = devicePort;
        m_linkProtocol = DeviceProtocol::kSdk;
        m_connected = true;
        if (ChangeStateGuarded(DeviceState::kNormal)) {
            emit MsgLidarStateUpdate();
        }
        m_workState = 0;
        m_statusCode = 0;
        return 1;
    }
    m_lidarApi->SetHostAddress(DottedAddress(hostAddress));
    // The requested host port goes in, and the port the V1 link ends up with is written back to
    // the caller and recorded.
    uint16_t port = hostPort;
    if (m_lidarApi->Connect(DottedAddress(deviceAddress), devicePort, port, kV1CommandSet,
                            kV1ReceiverType, kV1ReceiverIndex) < 0) {
        return -1;
    }
    hostPort = port;
    m_hostAddress = hostAddress;
    m_hostPort = port;
    m_ipAddress = deviceAddress;
    m_devicePort = devicePort;
    m_linkProtocol = protocol;
    m_connected = true;
    if (ChangeStateGuarded(DeviceState::kFirmwareException)) {
        emit MsgLidarStateUpdate();
    }
    m_lidarApi->ConnectApiAck(m_handler, SIGNAL(MsgApiAck(int, int, unsigned char*, int)));
    return 1;
}

int DeviceLidar::Disconnect()
{
    // Closes whichever link Connect used. It always reports success and leaves the device state as
    // it is.
    if (m_linkProtocol != DeviceProtocol::kSdk) {
        m_lidarApi->Disconnect();
    } else {
        m_handler->Disconnect();
    }
    m_connected = false;
    return 1;
}

int DeviceLidar::Reboot()
{
    return m_sdkLidar->Reboot();
}

int DeviceLidar::StartSampling()
{
    return m_handler->SetSampling(1);
}

int DeviceLidar::StopSampling()
{
    // The handler's result is ignored and the flag is cleared locally, so stopping never reports a
    // failure.
    m_handler->SetSampling(0);
    m_sampling = false;
    return 1;
}

int DeviceLidar::SetSamplingState(bool on)
{
    // Changes only the SDK link's point-data switch, not m_sampling.
    m_sdkLidar->SetPointDataEnabled(on);
    return 1;
}

int DeviceLidar::SetCoordinateSystem(int system)
{
    return m_handler->SetCoordinateSystem(system);
}

int DeviceLidar::SetIpConfig(const IpConfig& config)
{
    // Any positive handler result becomes 1; zero or negative becomes -1.
    return m_handler->SetIpConfig(config) > 0 ? 1 : -1;
}

int DeviceLidar::GetIpConfig(IpConfig& config)
{
    return m_handler->ReadIpConfig(config);
}

void DeviceLidar::SetUpgrading(bool on)
{
    if (on) {
        if (ChangeStateGuarded(DeviceState::kUpgrading)) {
            emit MsgLidarStateUpdate();
        }
        return;
    }
    // When the upgrade ends, the target is the state Connect set for that link: firmware exception
    // for V1, normal for SDK.
    if (ChangeStateUnlessKept(m_linkProtocol == DeviceProtocol::kV1
                                  ? DeviceState::kFirmwareException
                                  : DeviceState::kNormal,
                              DeviceState::kHeartbeatLost)) {
        emit MsgLidarStateUpdate();
    }
}

void DeviceLidar::QueryDeviceInfo()
{
    // On the V1 link nothing is queried.
    if (m_linkProtocol != DeviceProtocol::kSdk) {
        return;
    }
    m_handler->QueryFirmwareType();
    m_handler->QueryDeviceInfo();
    m_handler->QueryExtrinsics();
    m_handler->QueryIpInfo();
    m_handler->QueryFan();
    m_handler->QueryReturnMode();
    m_handler->QueryImuRate();
}

void DeviceLidar::QueryConfigParams(const QVector<uint16_t>& keys)
{
    if (m_linkProtocol != DeviceProtocol::kSdk) {
        return;
    }
    QVector<KeyValueParam> params;
    // Only the keys are filled in; each value is left default-constructed for the handler to
    // request.
    for (uint16_t key : keys) {
        KeyValueParam param;
        param.key = key;
        params.push_back(param);
    }
    m_handler->QueryConfigParams(params);
}

int DeviceLidar::SetWorkMode(int mode, int& returnCode)
{
    return m_handler->SetWorkMode(mode, returnCode);
}

int DeviceLidar::ReadExtrinsics(ExtrinsicPose& pose)
{
    LidarExtrinsicsMm e;
    // On failure, pose and the cached pose are left untouched, and no signal is emitted.
    if (m_handler->ReadExtrinsics(e.roll, e.pitch, e.yaw, e.x, e.y, e.z) < 0) {
        return -1;
    }
    pose = ExtrinsicsToPose(e);
    m_pose = pose;
    emit MsgExtrinsicParamChanged();
    return 1;
}

int DeviceLidar::WriteExtrinsics(const ExtrinsicPose& pose)
{
    const LidarExtrinsicsMm e = PoseToExtrinsics(pose);
    if (m_handler->WriteExtrinsics(e.roll, e.pitch, e.yaw, e.x, e.y, e.z) < 0) {
        return -1;
    }
    // The cache keeps the caller's pose, not the truncated millimetre values that were sent.
    m_pose = pose;
    emit MsgExtrinsicParamChanged();
    return 1;
}

int DeviceLidar::SetReturnMode(int mode)
{
    if (m_handler->SetReturnMode(mode) < 0) {
        return -1;
    }
    // The cast keeps the low byte, so a mode of 300 would be cached as 44.
    m_returnMode = static_cast<uint8_t>(mode);
    return 1;
}

int DeviceLidar::SetFan(bool on)
{
    if (m_handler->SetFan(on) < 0) {
        return -1;
    }
    m_fan = on ? 1 : 0;
    return 1;
}

int DeviceLidar::SetImuRate(int rate)
{
    if (m_handler->SetImuRate(rate) < 0) {
        return -1;
    }
    m_imuRate = static_cast<uint8_t>(rate);
    return 1;
}

int DeviceLidar::SetRainFogSuppression(bool on)
{
    if (m_handler->SetRainFogSuppression(on) < 0) {
        return -1;
    }
    m_rainFog = on;
    return 1;
}

int DeviceLidar::WriteConfigParams(const QVector<KeyValueParam>& params)
{
    // Unlike the other setters, this needs exactly 1 from the handler.
    if (m_handler->WriteConfigParams(params) != 1) {
        return -1;
    }
    // Only the first byte of the high-sensitivity and scan-pattern entries is cached. Other keys
    // and entries with empty values leave the cache unchanged.
    for (const KeyValueParam& param : params) {
        if (param.value.empty()) {
            continue;
        }
        if (param.key == static_cast<uint16_t>(SdkConfigKey::HighSensitivity)) {
            m_highSensitivity = param.value[0];
        } else if (param.key == static_cast<uint16_t>(SdkConfigKey::ScanPattern)) {
            m_scanPattern = param.value[0];
        }
    }
    return 1;
}

void DeviceLidar::UpdateWorkStatus(const uint8_t* data, size_t size)
{
    const auto heartbeat = ReadLidarHeartbeat(data, size);
    if (!heartbeat) {
        return;
    }
    // The top two bits of the status code give the level. For example, 0x40000000 >> 30 = 1 means
    // warning. Levels 2 and 3 are ignored entirely, with no state change and no signal.
    const uint32_t level = heartbeat->statusCode >> 30;
    if (level >= 2) {
        return;
    }
    // Work state and status code are stored only when the state change is accepted, but levels 0
    // and 1 always emit the update.
    if (ChangeStateGuarded(level == 0 ? DeviceState::kNormal : DeviceState::kWarning)) {
        m_workState = heartbeat->workState;
        m_statusCode = heartbeat->statusCode;
    }
    emit MsgLidarStateUpdate();
}

void DeviceLidar::MsgLostHeartBeatHandle()
{
    // The update is emitted even if the guarded change was refused.
    ChangeStateGuarded(DeviceState::kHeartbeatLost);
    emit MsgLidarStateUpdate();
}

void DeviceLidar::MsgLidarExceptionRcvHandle()
{
    if (ChangeStateGuarded(DeviceState::kError)) {
        // Work state 4 is set only when the change to error is accepted.
        m_workState = 4;
    }
    emit MsgLidarStateUpdate();
}

void DeviceLidar::MsgUpdateFirmwareStateChangedHandle(bool is_updating)
{
    SetUpgrading(is_updating);
}

void DeviceLidar::MsgFirmwareVersionChangedHandle(QString ver)
{
    m_firmwareVersion = ver;
    emit MsgFirmwareVersionUpdate();
}

void DeviceLidar::SetFirmwareVersion(const QString& version)
{
    m_firmwareVersion = version;
    emit MsgFirmwareVersionUpdate();
}

void DeviceLidar::ApplyHeartbeat(const uint8_t* data, size_t size, uint32_t statusCode)
{
    UpdateWorkStatus(data, size);
    // Overwrites the status code after UpdateWorkStatus, so it holds the handler's latest code
    // even when the heartbeat was ignored or the state change refused.
    m_statusCode = statusCode;
}

void DeviceLidar::SetExtrinsicPose(const ExtrinsicPose& pose)
{
    m_pose = pose;
    emit MsgExtrinsicParamChanged();
}
