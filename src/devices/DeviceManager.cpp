/*
 * Keeps the connected devices, keyed by code and built from the records the prober has discovered.
 * AddDevice gathers facts about the discovered and connected endpoints, the hub count and the
 * selected adapter's subnet. CheckAddDevice judges those facts, and the device is then created by
 * kind and type, connected, wired, counted and inserted. RemoveDevice undoes this, handing the
 * device to DisposeWhenIdle instead of deleting it. Sampling and extrinsics fan out over hubs and
 * directly connected sensors. Because device calls can wait in event loops and let the map change,
 * those loops iterate over a copy of the keys and fetch each device again.
 */
#include "DeviceManager.h"

#include <QHostAddress>

#include "core/ViewerCore.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceDovra.h"
#include "devices/DeviceElmet.h"
#include "devices/DeviceFasta.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceLidar.h"
#include "devices/DeviceProber.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "devices/adapter_address.h"
#include "devices/add_device_checks.h"
#include "devices/device_types.h"

namespace {

DeviceEndpoint Endpoint(const DiscoveredDevice& record)
{
    return DeviceEndpoint{BroadcastCodeText(record), record.ip, record.port};
}

// The selected adapter's address and mask; none when no adapter is selected or its address
// is not an IPv4 address.
std::optional<AdapterSubnet> SelectedSubnet()
{
    ViewerCore* core = ViewerCore::GetInstance();
    NetworkAdapterInfoManager* adapters =
        core != nullptr ? core->GetNetworkAdapterInfoManager() : nullptr;
    AdapterAddress adapter;
    if (adapters == nullptr || adapters->GetSelectedAdapter(adapter) < 0) {
        return std::nullopt;
    }
    bool ok = false;
    const uint32_t address = QHostAddress(adapter.address).toIPv4Address(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return AdapterSubnet{address, adapter.mask};
}

void SetPlayMode(int mode)
{
    if (ViewerCore* core = ViewerCore::GetInstance()) {
        core->SetPlayMode(mode);
    }
}

}  // namespace

DeviceManager::DeviceManager(int probePublishIntervalMs)
{
    ViewerCore* core = ViewerCore::GetInstance();
    // Without a ViewerCore, the prober gets a null adapter manager.
    m_prober = new DeviceProber(core != nullptr ? core->GetNetworkAdapterInfoManager() : nullptr,
                                probePublishIntervalMs);
}

DeviceManager::~DeviceManager()
{
    delete m_prober;
}

DeviceBase* DeviceManager::CreateDevice(const QString& code, const DiscoveredDevice& record)
{
    const QString codeText = BroadcastCodeText(record);
    // Every hub becomes a DeviceHub whatever its type. Kinds other than hub and sensor give null,
    // which AddDevice reports as kUnknownKind.
    if (record.kind == DeviceKind::kHub) {
        return new DeviceHub(code, codeText, record.type, m_linkTiming);
    }
    if (record.kind != DeviceKind::kSensor) {
        return nullptr;
    }
    switch (record.type) {
        case DeviceType::kFasta:
            return new DeviceFasta(code, codeText, m_linkTiming);
        case DeviceType::kElmet:
            return new DeviceElmet(code, codeText, m_linkTiming);
        case DeviceType::kGorva:
            return new DeviceDovra(code, codeText, m_linkTiming);
        // A sensor type without a class of its own becomes a plain DeviceLidar carrying its type.
        default:
            return new DeviceLidar(code, codeText, record.type, m_linkTiming);
    }
}

int DeviceManager::AddDevice(const QString& code, int& error)
{
    AddDeviceFacts facts;
    DiscoveredDevice record{};
    // If there is no prober or the code was never discovered, facts stay default and the record
    // stays zeroed; CheckAddDevice alone decides what that means.
    if (m_prober != nullptr && m_prober->GetDevice(code, record) > 0) {
        facts.record = Endpoint(record);
        facts.connected = m_devices.contains(code);
        facts.hubCount = m_hubCount;
        QStringList discovered;
        m_prober->GetDeviceCodes(discovered);
        // The device's own code is left out, so only other endpoints can conflict with it.
        for (const QString& other : qAsConst(discovered)) {
            DiscoveredDevice otherRecord{};
            if (other != code && m_prober->GetDevice(other, otherRecord) > 0) {
                facts.discovered.append(Endpoint(otherRecord));
            }
        }
        for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
            facts.connectedDevices.append(
                DeviceEndpoint{it.key(), it.value()->GetIpAddress(), it.value()->GetDevicePort()});
        }
        facts.adapter = SelectedSubnet();
    }
    error = CheckAddDevice(code, facts);
    if (error != DeviceManagerError::kDone) {
        return -1;
    }

    DeviceBase* device = CreateDevice(code, record);
    if (device == nullptr) {
        error = DeviceManagerError::kUnknownKind;
        return -1;
    }
    // The host port chosen by the link is not kept here.
    uint16_t hostPort = 0;
    if (device->Connect(facts.adapter->address, hostPort, record.ip, record.port, record.protocol) <
        0) {
        // On a failed link, the device is deleted before anything is registered or counted.
        delete device;
        error = DeviceManagerError::kLinkFailed;
        return -1;
    }
    if (auto* lidar = qobject_cast<DeviceLidar*>(device)) {
        connect(lidar, &DeviceLidar::MsgExtrinsicParamChanged, this,
                &DeviceManager::MsgLidarExtrinsicChanged);
    }
    if (auto* hub = qobject_cast<DeviceHub*>(device)) {
        connect(hub, &DeviceHub::MsgChildLidarChanged, this, &DeviceManager::MsgLidarChanged);
        connect(hub, &DeviceHub::MsgExtrinsicParamChanged, this,
                &DeviceManager::MsgLidarExtrinsicChanged);
    }
    if (device->GetKind() == DeviceKind::kHub) {
        ++m_hubCount;
    } else {
        ++m_lidarCount;
    }
    // Inserted before RebuildDependents, so the rebuilt proxies and upgrade handlers include the
    // new device before its info queries are sent.
    m_devices.insert(code, device);

    RebuildDependents();
    device->QueryDeviceInfo();
    SetPlayMode(PclPlayMode::kLive);
    emit MsgDeviceChanged();
    emit MsgLidarChanged();
    error = DeviceManagerError::kDone;
    return 1;
}

int DeviceManager::RemoveDevice(const QString& code, int& error)
{
    // An unknown code counts as already removed.
    if (!m_devices.contains(code)) {
        error = DeviceManagerError::kDone;
        return 1;
    }
    // Sampling is stopped before the calibration check, so a refused removal still leaves sampling
    // stopped.
    emit MsgNeedStopSampling();
    if (m_isCalibrating && m_isCalibrating()) {
        error = DeviceManagerError::kCalibrating;
        return -1;
    }
    // Stopping the sampling may have run other events.
    DeviceBase* device = m_devices.value(code, nullptr);
    if (device == nullptr) {
        error = DeviceManagerError::kDone;
        return 1;
    }
    const int32_t kind = device->GetKind();
    if (kind != DeviceKind::kSensor && kind != DeviceKind::kHub) {
        error = DeviceManagerError::kUnknownKind;
        return -1;
    }
    // The return values separate the refusals: -1 for calibrating or an unknown kind, -2 while
    // upgrading, -3 when disconnecting fails. In each of these cases the device stays registered.
    if (device->GetState() == DeviceState::kUpgrading) {
        error = DeviceManagerError::kUpgrading;
        return -2;
    }
    if (device->Disconnect() < 0) {
        error = DeviceManagerError::kLinkFailed;
        return -3;
    }
    if (kind == DeviceKind::kSensor) {
        --m_lidarCount;
    } else {
        --m_hubCount;
    }
    // Removed from the map before the dependents rebuild, so none of them still refers to the
    // device when it is disposed.
    m_devices.remove(code);
    // The proxies and upgrade handlers let go of the device before it is deleted.
    RebuildDependents();
    device->DisposeWhenIdle();
    emit MsgDeviceChanged();
    if (m_devices.isEmpty()) {
        SetPlayMode(PclPlayMode::kNothing);
    }
    error = DeviceManagerError::kDone;
    return 1;
}

void DeviceManager::RebuildDependents()
{
    emit MsgRebuildProxies();
    emit MsgRefreshUpgradeHandlers();
}

int DeviceManager::SetSampling(bool on, QStringList& failedCodes)
{
    failedCodes.clear();
    // A start waits for each device in turn, and the map may change meanwhile.
    for (const QString& code : m_devices.keys()) {
        DeviceBase* device = m_devices.value(code, nullptr);
        if (device == nullptr) {
            continue;
        }
        // Stop results are ignored; only failed starts are collected.
        if (!on) {
            device->StopSampling();
        } else if (device->StartSampling() < 0) {
            failedCodes.append(code);
        }
    }
    if (failedCodes.isEmpty()) {
        m_sampling = on;
        for (DeviceBase* device : qAsConst(m_devices)) {
            device->SetSamplingState(on);
        }
        return 1;
    }
    for (const QString& code : m_devices.keys()) {
        if (DeviceBase* device = m_devices.value(code, nullptr)) {
            device->StopSampling();
        }
    }
    m_sampling = false;
    return -1;
}

void DeviceManager::GetDeviceCodes(QStringList& codes) const
{
    codes = m_devices.keys();
}

DeviceBase* DeviceManager::GetDevice(const QString& code) const
{
    return m_devices.value(code, nullptr);
}

DeviceLidar* DeviceManager::GetLidar(const QString& code) const
{
    return qobject_cast<DeviceLidar*>(GetDevice(code));
}

DeviceHub* DeviceManager::GetHub(const QString& code) const
{
    return qobject_cast<DeviceHub*>(GetDevice(code));
}

// Lists other codes with the same IP and port, among both discovered and connected devices. A code
// present in both lists appears twice.
void DeviceManager::GetConflictingDevices(const QString& code, QStringList& codes) const
{
    codes.clear();
    DiscoveredDevice record{};
    if (m_prober == nullptr || m_prober->GetDevice(code, record) < 0) {
        return;
    }
    QStringList discovered;
    m_prober->GetDeviceCodes(discovered);
    for (const QString& other : qAsConst(discovered)) {
        DiscoveredDevice otherRecord{};
        if (other != code && m_prober->GetDevice(other, otherRecord) > 0 &&
            otherRecord.ip == record.ip && otherRecord.port == record.port) {
            codes.append(other);
        }
    }
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it) {
        if (it.key() != code && it.value()->GetIpAddress() == record.ip &&
            it.value()->GetDevicePort() == record.port) {
            codes.append(it.key());
        }
    }
}

// poses is not cleared. A hub's entries never replace a key already present, so earlier entries
// and the first hub to report a code win. Direct sensors overwrite. The first failure returns -1,
// leaving poses partly filled.
int DeviceManager::ReadExtrinsics(QMap<QString, ExtrinsicPose>& poses)
{
    for (const QString& code : m_devices.keys()) {
        if (DeviceHub* hub = GetHub(code)) {
            QMap<QString, ExtrinsicPose> read;
            if (hub->ReadSubLidarExtrinsics(read) < 0) {
                return -1;
            }
            for (auto it = read.cbegin(); it != read.cend(); ++it) {
                if (!poses.contains(it.key())) {
                    poses.insert(it.key(), it.value());
                }
            }
            continue;
        }
        DeviceLidar* lidar = GetLidar(code);
        if (lidar == nullptr) {
            continue;
        }
        ExtrinsicPose pose;
        if (lidar->ReadExtrinsics(pose) < 0) {
            return -1;
        }
        poses.insert(code, pose);
    }
    return 1;
}

int DeviceManager::WriteExtrinsics(const QMap<QString, ExtrinsicPose>& poses)
{
    // With no devices connected, nothing is written and -1 is returned.
    if (m_devices.isEmpty()) {
        return -1;
    }
    QMap<QString, ExtrinsicPose> behindHubs;
    for (auto it = poses.cbegin(); it != poses.cend(); ++it) {
        if (!m_devices.contains(it.key())) {
            // A code that is not connected is assumed to sit behind a hub.
            behindHubs.insert(it.key(), it.value());
            continue;
        }
        // A connected code must be a directly connected sensor; a hub has no pose to write.
        DeviceLidar* lidar = GetLidar(it.key());
        if (lidar == nullptr || lidar->WriteExtrinsics(it.value()) < 0) {
            return -1;
        }
    }
    // Each hub receives only the codes found in its own records, possibly none. Codes that no hub
    // knows are dropped without error. A failure returns -1, and earlier writes stay applied.
    for (const QString& code : m_devices.keys()) {
        DeviceHub* hub = GetHub(code);
        if (hub == nullptr) {
            continue;
        }
        QMap<QString, HubSubLidarInfo> sensors;
        hub->GetSubLidarInfos(sensors);
        QMap<QString, ExtrinsicPose> own;
        for (auto it = behindHubs.cbegin(); it != behindHubs.cend(); ++it) {
            if (sensors.contains(it.key())) {
                own.insert(it.key(), it.value());
            }
        }
        if (hub->WriteSubLidarExtrinsics(own) < 0) {
            return -1;
        }
    }
    return 1;
}

void DeviceManager::NotifyLidarChanged()
{
    emit MsgLidarChanged();
}

void DeviceManager::SetCalibrationQuery(std::function<bool()> isCalibrating)
{
    // An empty function means RemoveDevice never treats the app as calibrating.
    m_isCalibrating = std::move(isCalibrating);
}
