/*
 * Gives the upgrade module its list of connected devices and creates each kind of state machine,
 * handing each one the device manager and the timing kept here. A null manager is looked up
 * through ViewerCore on every call, so tests can derive from the factory with devices and state
 * machines of their own.
 */
#include "firmware/UpdateTaskerFactory.h"

#include <QStringList>

#include "core/ViewerCore.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceManager.h"
#include "firmware/UpdateSdkLidarTasker.h"
#include "firmware/UpdateV1HubTasker.h"
#include "firmware/UpdateV1LidarTasker.h"
#include "firmware/UpdateV1SubLidarTasker.h"

UpdateTaskerFactory::UpdateTaskerFactory(DeviceManager* devices, const UpdateTiming& timing)
    : m_devices(devices), m_timing(timing)
{
}

UpdateTaskerFactory::~UpdateTaskerFactory() = default;

DeviceManager* UpdateTaskerFactory::Devices() const
{
    // Resolved at each call, not stored; null when there is no core instance or it has no device
    // manager.
    if (m_devices != nullptr) {
        return m_devices;
    }
    ViewerCore* core = ViewerCore::GetInstance();
    return core != nullptr ? core->GetDeviceManager() : nullptr;
}

void UpdateTaskerFactory::GetConnectedDevices(QMap<QString, int>& types) const
{
    types.clear();
    DeviceManager* devices = Devices();
    if (devices == nullptr) {
        return;
    }
    QStringList codes;
    devices->GetDeviceCodes(codes);
    for (const QString& code : codes) {
        // A code the manager lists but returns no device for is left out of types.
        if (const DeviceBase* device = devices->GetDevice(code)) {
            types.insert(code, device->GetType());
        }
    }
}

UpdateTasker* UpdateTaskerFactory::CreateV1LidarTasker(const QString& code)
{
    return new UpdateV1LidarTasker(code, Devices(), m_timing);
}

UpdateTasker* UpdateTaskerFactory::CreateSdkLidarTasker(const QString& code)
{
    return new UpdateSdkLidarTasker(code, Devices(), m_timing);
}

UpdateTasker* UpdateTaskerFactory::CreateV1HubTasker(const QString& code)
{
    return new UpdateV1HubTasker(code, Devices(), m_timing);
}

UpdateTasker* UpdateTaskerFactory::CreateV1SubLidarTasker(const QString& hubCode)
{
    return new UpdateV1SubLidarTasker(hubCode, Devices(), m_timing);
}
