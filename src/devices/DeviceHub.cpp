/*
 * Drives a hub over one of two links, the SDK link in m_sdk or the first-generation LidarAPI in
 * m_v1, and keeps one record per sub-sensor in m_subLidars, guarded by m_mutex. Commands go
 * through a HubOperationHandler built on m_sdk; after the hub accepts a command, the hub object
 * writes the values it sent into the matching records itself. The Apply, Update and Set methods
 * store values handed in from outside. Point data is pulled from m_sdk by a HubPointDataHandler in
 * its own thread, reached only through queued signals. Its answer to a change of sub-sensors
 * triggers the per-sub-sensor queries. Every state change goes through the priority rule except
 * the one in SetFirmwareType.
 */
#include "DeviceHub.h"

#include <cstring>
#include <iterator>

#include <QHostAddress>
#include <QMutexLocker>
#include <QThread>

#include "devices/HubOperationHandler.h"
#include "devices/HubPointDataHandler.h"
#include "devices/HubPointRing.h"
#include "protocols/sdk/SdkLidar.h"
#include "protocols/v1/LidarAPI.h"

namespace {

// What a status word's bits 30-31 ask of a state: 0 normal, 1 warning, none for an error (an
// error reaches the state only through the hub's exception push).
int StateOfStatus(uint32_t statusCode)
{
    // Only the top two bits count: 0x40000005 >> 30 is 1, a warning, while 0x80000000 >> 30 is 2,
    // which gives no state.
    const uint32_t level = statusCode >> 30;
    return level <= 1 ? static_cast<int>(level) : -1;
}

// V1 connect constants of a hub: command set, receiver type and receiver index.
constexpr uint8_t kV1CommandSet = 50;
constexpr uint8_t kV1ReceiverType = 13;
constexpr uint8_t kV1ReceiverIndex = 6;

// QHostAddress takes the first octet from the most significant byte, so 0xC0A80001 becomes
// 192.168.0.1.
QString Dotted(uint32_t address)
{
    return QHostAddress(address).toString();
}

void StoreCode(HubSubLidarInfo& info, const QString& code)
{
    // The field is zero-filled and the copy is cut to one byte short of it, so it always ends in a
    // zero byte; characters beyond that are dropped.
    std::memset(info.code, 0, sizeof(info.code));
    const QByteArray text = code.left(static_cast<int>(sizeof(info.code)) - 1).toLatin1();
    std::memcpy(info.code, text.constData(), static_cast<size_t>(text.size()));
}

// Copies only what the list entry carries; the record's state, pose and other settings are kept.
void Refresh(HubSubLidarInfo& info, const HubSubLidarListEntry& entry)
{
    std::memcpy(info.firmware, entry.firmware, sizeof(info.firmware));
    info.slot = entry.slot;
    info.deviceType = entry.deviceType;
    info.lidarId = entry.lidarId;
}

}  // namespace

DeviceHub::DeviceHub(const QString& code, const QString& announcedCode, int type,
                     const SdkLinkTiming& timing, int pollIntervalMs)
    : DeviceBase(code, announcedCode, DeviceKind::kHub, type)
{
    m_statePriorities = kDeviceStatePriorities;
    m_sdk = new SdkLidar(timing);
    m_v1 = new LidarAPI(timing.v1TickMs);
    m_handler = new HubOperationHandler(m_sdk, this, pollIntervalMs);
    SdkLidar* sdk = m_sdk;
    // The distributor pulls point data from m_sdk through this function, from its own thread, into
    // a buffer of the given capacity.
    m_distributor = new HubPointDataHandler([sdk](uint8_t* buffer, uint32_t capacity) {
        return sdk->ReadPointData(buffer, static_cast<int>(capacity));
    });
    m_distributorThread = new QThread();
    m_distributor->moveToThread(m_distributorThread);
    // The distributor is moved before the thread starts and deleted by deleteLater when the thread
    // finishes, so the destructor needs only quit and wait.
    connect(m_distributorThread, &QThread::finished, m_distributor, &QObject::deleteLater);
    // Queued connections, so the hub's signals run the distributor's slots in the distributor's
    // thread.
    connect(this, &DeviceHub::MsgDataHandlerSubLidarChanged, m_distributor,
            &HubPointDataHandler::MsgSubLidarChangedHandle, Qt::QueuedConnection);
    connect(this, &DeviceHub::MsgDistributeStateChanged, m_distributor,
            &HubPointDataHandler::MsgDistributeStateChanged, Qt::QueuedConnection);
    connect(m_distributor, &HubPointDataHandler::MsgSubLidarChangeFinished, this,
            &DeviceHub::MsgDataHandlerChangeFinishedHandle, Qt::QueuedConnection);
    m_distributorThread->start(QThread::InheritPriority);
    // Direct connections: heartbeat loss and exception pushes change the state in whatever thread
    // the handler emits from.
    connect(m_handler, &HubOperationHandler::MsgLidarLostHeartBeat, this,
            &DeviceHub::MsgLostHeartBeatHandle, Qt::DirectConnection);
    connect(m_handler, &HubOperationHandler::MsgExceptionReceived, this,
            &DeviceHub::MsgLidarExceptionRcvHandle, Qt::DirectConnection);
}

DeviceHub::~DeviceHub()
{
    m_distributorThread->quit();
    m_distributorThread->wait();
    // The distributor went with its thread; the thread object is deleted here rather than
    // later, so nothing of the hub waits for the event loop to turn again.
    delete m_distributorThread;
    m_distributor = nullptr;
    // The handler was built on m_sdk, so it is deleted before m_sdk.
    delete m_handler;
    delete m_sdk;
    delete m_v1;
}

int DeviceHub::Connect(uint32_t hostIp, uint16_t& hostPort, uint32_t deviceIp, uint16_t devicePort,
                       int32_t protocol)
{
    // On the SDK link, the host command port is read from m_sdk after the handler connects, and
    // the state goes to normal only if the priority rule allows it.
    if (protocol == DeviceProtocol::kSdk) {
        if (m_handler->Connect(deviceIp, devicePort, hostIp, hostPort) < 0) {
            return -1;
        }
        hostPort = m_sdk->GetHostCommandPort();
        SetLink(hostIp, hostPort, deviceIp, devicePort, DeviceProtocol::kSdk);
        m_connected = true;
        if (ChangeStateGuarded(DeviceState::kNormal)) {
            emit MsgHubStateUpdate();
        }
        return 1;
    }
    // First-generation link: once it connects, the state moves to firmware exception if the rule
    // allows, and only then is the handler given the v1 API.
    m_v1->SetHostAddress(Dotted(hostIp));
    if (m_v1->Connect(Dotted(deviceIp), devicePort, hostPort, kV1CommandSet, kV1ReceiverType,
                      kV1ReceiverIndex) < 0) {
        return -1;
    }
    SetLink(hostIp, hostPort, deviceIp, devicePort, protocol);
    if (ChangeStateGuarded(DeviceState::kFirmwareException)) {
        emit MsgHubStateUpdate();
    }
    m_connected = true;
    m_handler->ConnectApiAck(m_v1);
    return 1;
}

int DeviceHub::Disconnect()
{
    // The path is chosen by the protocol recorded at connect. m_connected is cleared and 1 is
    // returned whatever either call does.
    if (GetLinkProtocol() != DeviceProtocol::kSdk) {
        m_v1->Disconnect();
    } else {
        m_handler->Disconnect();
    }
    m_connected = false;
    return 1;
}

int DeviceHub::Reboot()
{
    return m_handler->Reboot();
}

int DeviceHub::StartSampling()
{
    // Switch 0 is sent first; if it fails, sampling is never requested. The distributor is told to
    // start only after the hub accepted, and the flag is set last, so a failure changes nothing
    // here.
    if (m_handler->SetHubSwitch(0) < 0 || m_handler->SetSampling(true) < 0) {
        return -1;
    }
    emit MsgDistributeStateChanged(true);
    SetSamplingFlag(true);
    return 1;
}

int DeviceHub::StopSampling()
{
    // On failure the distributor keeps running and the sampling flag stays set.
    if (m_handler->SetSampling(false) < 0) {
        return -1;
    }
    emit MsgDistributeStateChanged(false);
    SetSamplingFlag(false);
    return 1;
}

int DeviceHub::SetSamplingState(bool on)
{
    m_sdk->SetPointDataEnabled(on);
    return 1;
}

int DeviceHub::SetCoordinateSystem(int system)
{
    return m_handler->SetCoordinateSystem(system);
}

int DeviceHub::SetIpConfig(const IpConfig& config)
{
    return m_handler->SetIpConfig(config);
}

int DeviceHub::GetIpConfig(IpConfig& config)
{
    // Any non-negative result from the handler becomes 1.
    return m_handler->ReadIpConfig(config) < 0 ? -1 : 1;
}

void DeviceHub::SetUpgrading(bool on)
{
    if (on) {
        // The sub-sensor records follow only when the hub's own change was allowed; the update
        // signals go out either way.
        if (ChangeStateGuarded(DeviceState::kUpgrading)) {
            QMutexLocker lock(&m_mutex);
            for (HubSubLidarInfo& info : m_subLidars) {
                info.state = DeviceState::kUpgrading;
            }
        }
    } else {
        // The end of an upgrade returns a first-generation link to firmware exception and an SDK
        // link to normal. If the heartbeat was lost meanwhile, nothing changes and no signal is
        // sent.
        const int state = GetLinkProtocol() != DeviceProtocol::kSdk
                              ? DeviceState::kFirmwareException
                              : DeviceState::kNormal;
        if (!ChangeStateUnlessKept(state, DeviceState::kHeartbeatLost)) {
            return;
        }
        QMutexLocker lock(&m_mutex);
        for (HubSubLidarInfo& info : m_subLidars) {
            info.state = state;
        }
    }
    emit MsgHubStateUpdate();
    emit MsgSubLidarStateUpdate();
}

void DeviceHub::QueryDeviceInfo()
{
    // The five requests go out in this order; their answers are not read here.
    m_handler->QueryFirmwareType();
    m_handler->QueryIpInfo();
    m_handler->QueryDeviceInfo();
    m_handler->QuerySubLidarList();
    m_handler->QuerySlotPower();
}

void DeviceHub::GetSubLidarInfos(QMap<QString, HubSubLidarInfo>& infos) const
{
    infos.clear();
    QMutexLocker lock(&m_mutex);
    // Copy under the lock, then detach, so the caller's map owns its data before the lock is
    // released; plain assignment would share it with m_subLidars.
    infos = m_subLidars;
    infos.detach();
}

int DeviceHub::SetSlotPower(int slot, int on)
{
    if (m_handler->SetSlotPower(slot, on) < 0) {
        return -1;
    }
    // Slots count from 1, so slot 3 is bit 0x0004. on == 1 sets the bit and any other value clears
    // it, and only after the hub accepted.
    const uint16_t bit = static_cast<uint16_t>(1u << (slot - 1));
    m_slotPower = on == 1 ? static_cast<uint16_t>(m_slotPower | bit)
                          : static_cast<uint16_t>(m_slotPower & ~bit);
    return 1;
}

int DeviceHub::ReadSubLidarExtrinsics(QMap<QString, ExtrinsicPose>& poses)
{
    // Reads into a local so poses is untouched on failure; codes without a record are returned but
    // not stored.
    QMap<QString, ExtrinsicPose> read;
    if (m_handler->ReadSubLidarExtrinsics(read) < 0) {
        return -1;
    }
    poses = read;
    ApplyToRecords(read, [](HubSubLidarInfo& info, const ExtrinsicPose& p) { info.pose = p; });
    emit MsgExtrinsicParamChanged();
    return 1;
}

int DeviceHub::WriteSubLidarExtrinsics(const QMap<QString, ExtrinsicPose>& poses)
{
    if (m_handler->WriteSubLidarExtrinsics(poses) < 0) {
        return -1;
    }
    ApplyToRecords(poses, [](HubSubLidarInfo& info, const ExtrinsicPose& p) { info.pose = p; });
    emit MsgExtrinsicParamChanged();
    return 1;
}

int DeviceHub::SetSubLidarWorkMode(const QMap<QString, uint8_t>& modes,
                                   QMap<QString, uint8_t>& results)
{
    return m_handler->SetSubLidarWorkMode(modes, results);
}

int DeviceHub::SetSubLidarRainFog(bool on, const QStringList& codes)
{
    if (m_handler->SetSubLidarRainFog(on, codes) < 0) {
        return -1;
    }
    // The codes become a map so that ApplyToRecords can store 1 or 0 for each listed code.
    QMap<QString, int> listed;
    for (const QString& code : codes) {
        listed.insert(code, on ? 1 : 0);
    }
    ApplyToRecords(listed, [](HubSubLidarInfo& info, int v) { info.rainFog = v; });
    return 1;
}

int DeviceHub::SetSubLidarReturnModes(const QMap<QString, uint8_t>& modes)
{
    return m_handler->SetSubLidarReturnModes(modes);
}

int DeviceHub::SetSubLidarFans(const QMap<QString, uint8_t>& values)
{
    return m_handler->SetSubLidarFans(values);
}

int DeviceHub::SetSubLidarImuRates(const QMap<QString, uint8_t>& rates)
{
    return m_handler->SetSubLidarImuRates(rates);
}

int DeviceHub::WriteSubLidarConfig(const QVector<SubLidarParams>& entries)
{
    if (m_handler->WriteSubLidarConfig(entries) < 0) {
        return -1;
    }
    QMutexLocker lock(&m_mutex);
    for (const SubLidarParams& entry : entries) {
        const auto it = m_subLidars.find(entry.code);
        if (it == m_subLidars.end()) {
            continue;
        }
        // Only the first byte of a non-empty value is stored, and only for the high-sensitivity
        // and scan-pattern keys; codes without a record are skipped.
        for (const KeyValueParam& p : entry.params) {
            if (p.value.empty()) {
                continue;
            }
            if (p.key == static_cast<uint16_t>(SdkConfigKey::HighSensitivity)) {
                it->highSensitivity = p.value[0];
            } else if (p.key == static_cast<uint16_t>(SdkConfigKey::ScanPattern)) {
                it->scanPattern = p.value[0];
            }
        }
    }
    return 1;
}

std::shared_ptr<HubPointRing> DeviceHub::GetPointRing(int slotIndex, int lidarIndex) const
{
    // Null once the destructor has dropped the distributor.
    return m_distributor != nullptr ? m_distributor->GetRing(slotIndex, lidarIndex) : nullptr;
}

void DeviceHub::ApplyHubStatus(uint8_t workState, uint32_t statusCode)
{
    const int state = StateOfStatus(statusCode);
    // An error level leaves the state and fields alone and sends no signal. Otherwise the fields
    // are stored only if the rule allowed the change, but the signal goes out regardless.
    if (state < 0) {
        return;
    }
    if (ChangeStateGuarded(state)) {
        m_statusCode = statusCode;
        m_workState = workState;
    }
    emit MsgHubStateUpdate();
}

void DeviceHub::UpdateSubLidarList(const QMap<QString, HubSubLidarListEntry>& list)
{
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        const QList<QString> received = list.keys();
        // QMap keys come sorted, so this compares the sets of codes. With records {A, B} and a
        // list {B, C}, the sets differ: A is erased, B is refreshed and C is created.
        changed = received != m_subLidars.keys();
        if (changed) {
            for (auto it = m_subLidars.begin(); it != m_subLidars.end();) {
                it = list.contains(it.key()) ? std::next(it) : m_subLidars.erase(it);
            }
        }
        for (auto it = list.cbegin(); it != list.cend(); ++it) {
            auto record = m_subLidars.find(it.key());
            if (record == m_subLidars.end()) {
                HubSubLidarInfo info;
                StoreCode(info, it.key());
                record = m_subLidars.insert(it.key(), info);
            }
            Refresh(*record, it.value());
        }
        if (changed) {
            // Queued: the distributor empties its rings in its own thread and answers later.
            emit MsgDataHandlerSubLidarChanged();
        }
    }
}

void DeviceHub::UpdateSubLidarStatus(const QMap<QString, HubSubLidarStatusEntry>& status)
{
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = status.cbegin(); it != status.cend(); ++it) {
            const auto record = m_subLidars.find(it.key());
            if (record == m_subLidars.end()) {
                continue;
            }
            // The status fields are copied for every known code. The record's state moves only for
            // level 0 or 1, and only as the priority rule allows for that record.
            record->statusCode = it->statusCode;
            record->workState = it->workState;
            record->rainFog = it->rainFog;
            const int state = StateOfStatus(it->statusCode);
            if (state >= 0 && StateChangeAllowed(m_statePriorities, record->state, state)) {
                record->state = state;
            }
        }
    }
    emit MsgSubLidarStateUpdate();
}

// Values for codes without a record are dropped; fn runs under m_mutex for each match.
template <typename T, typename Fn>
void DeviceHub::ApplyToRecords(const QMap<QString, T>& values, Fn fn)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto record = m_subLidars.find(it.key());
        if (record != m_subLidars.end()) {
            fn(*record, it.value());
        }
    }
}

void DeviceHub::ApplySubLidarExtrinsics(const QMap<QString, ExtrinsicPose>& poses)
{
    ApplyToRecords(poses, [](HubSubLidarInfo& info, const ExtrinsicPose& p) { info.pose = p; });
    emit MsgExtrinsicParamChanged();
}

void DeviceHub::ApplySubLidarReturnModes(const QMap<QString, uint8_t>& modes)
{
    ApplyToRecords(modes, [](HubSubLidarInfo& info, uint8_t v) { info.returnMode = v; });
}

void DeviceHub::ApplySubLidarFans(const QMap<QString, uint8_t>& values)
{
    ApplyToRecords(values, [](HubSubLidarInfo& info, uint8_t v) { info.fan = v; });
}

void DeviceHub::ApplySubLidarImuRates(const QMap<QString, uint8_t>& rates)
{
    ApplyToRecords(rates, [](HubSubLidarInfo& info, uint8_t v) { info.imuRate = v; });
}

void DeviceHub::ApplySubLidarConfig(const std::vector<HubConfigValue>& values)
{
    QMutexLocker lock(&m_mutex);
    for (const HubConfigValue& v : values) {
        const auto record = m_subLidars.find(v.code);
        if (record == m_subLidars.end()) {
            continue;
        }
        // Keys other than these two are ignored.
        if (v.key == static_cast<uint16_t>(SdkConfigKey::HighSensitivity)) {
            record->highSensitivity = v.value;
        } else if (v.key == static_cast<uint16_t>(SdkConfigKey::ScanPattern)) {
            record->scanPattern = v.value;
        }
    }
}

void DeviceHub::SetFirmwareVersion(const QString& version)
{
    m_firmwareVersion = version;
    emit MsgFirmwareVersionUpdate();
}

void DeviceHub::SetFirmwareType(const FirmwareTypeInfo& info)
{
    if (info.hasData) {
        m_firmwareType = info.pairs;
    }
    // This change is unguarded and overrides any state, heartbeat loss and upgrading included.
    // Normal needs data, a well-formed answer and application firmware together. With no data the
    // old pairs stay.
    SetStateUnguarded(info.hasData && info.wellFormed && info.application
                          ? DeviceState::kNormal
                          : DeviceState::kFirmwareException);
}

void DeviceHub::SetIpInfo(int mode, uint32_t mask, uint32_t gateway)
{
    m_ipMode = mode;
    m_ipMask = mask;
    m_ipGateway = gateway;
}

void DeviceHub::SetCoordinateSystemField(int system)
{
    m_coordinateSystem = system;
}

void DeviceHub::SetSamplingFlag(bool on)
{
    m_sampling = on;
}

void DeviceHub::SetLink(uint32_t hostIp, uint16_t hostPort, uint32_t deviceIp, uint16_t devicePort,
                        int protocol)
{
    m_hostAddress = hostIp;
    m_hostPort = hostPort;
    m_ipAddress = deviceIp;
    m_devicePort = devicePort;
    m_linkProtocol = protocol;
}

void DeviceHub::MsgDataHandlerChangeFinishedHandle()
{
    emit MsgChildLidarChanged();
    // The sub-sensor queries go out only while the hub is normal or warning, but the change signal
    // above is sent in every state.
    const int state = GetState();
    if (state != DeviceState::kNormal && state != DeviceState::kWarning) {
        return;
    }
    QStringList codes;
    QVector<SubLidarParams> fastaConfig;
    {
        QMutexLocker lock(&m_mutex);
        codes = m_subLidars.keys();
        // Codes are gathered under the lock and the queries are sent after it is released. Only
        // Fasta sub-sensors get a high-sensitivity request, sent with an empty value.
        for (auto it = m_subLidars.cbegin(); it != m_subLidars.cend(); ++it) {
            if (it->deviceType == DeviceType::kFasta) {
                SubLidarParams entry;
                entry.code = it.key();
                KeyValueParam key;
                key.key = static_cast<uint16_t>(SdkConfigKey::HighSensitivity);
                entry.params.push_back(key);
                fastaConfig.push_back(entry);
            }
        }
    }
    m_handler->QuerySubLidarExtrinsics();
    m_handler->QuerySubLidarFans(codes);
    m_handler->QuerySubLidarReturnModes(codes);
    m_handler->QuerySubLidarImuRates(codes);
    if (!fastaConfig.isEmpty()) {
        m_handler->QuerySubLidarConfig(fastaConfig);
    }
    emit MsgSubLidarFirmwareVersionUpdate();
}

void DeviceHub::MsgLostHeartBeatHandle()
{
    // The signal goes out even when the rule refuses the change.
    ChangeStateGuarded(DeviceState::kHeartbeatLost);
    emit MsgHubStateUpdate();
}

void DeviceHub::MsgLidarExceptionRcvHandle()
{
    // The work state becomes 4 only when the error state was accepted.
    if (ChangeStateGuarded(DeviceState::kError)) {
        m_workState = 4;
    }
    emit MsgHubStateUpdate();
}

void DeviceHub::MsgUpdateFirmwareStateChangedHandle(bool is_updating)
{
    Q_UNUSED(is_updating);
}

void DeviceHub::MsgUpdateSubLidarFirmwareStateChangedHandle(QStringList lidar_list,
                                                            bool is_updating)
{
    Q_UNUSED(lidar_list);
    Q_UNUSED(is_updating);
}

void DeviceHub::MsgFirmwareVersionChangedHandle(QString ver)
{
    Q_UNUSED(ver);
}

void DeviceHub::MsgSubFirmwareVersionChangedHandle(QString sn, QString ver)
{
    Q_UNUSED(sn);
    Q_UNUSED(ver);
}
