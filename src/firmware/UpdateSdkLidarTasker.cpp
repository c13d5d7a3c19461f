#include "firmware/UpdateSdkLidarTasker.h"

#include "devices/DeviceLidar.h"
#include "devices/device_types.h"
#include "firmware/FirmwarePackageFile.h"

UpdateSdkLidarTasker::UpdateSdkLidarTasker(const QString& code, DeviceManager* devices)
    : UpdateTasker(code)
{
    DeviceBase* device = FindDevice(code, devices);
    if (device == nullptr || device->GetKind() != DeviceKind::kSensor) {
        return;
    }
    m_device = qobject_cast<DeviceLidar*>(device);
    if (m_device == nullptr) {
        return;
    }
    m_deviceType = m_device->GetType();
    m_sdk = m_device->GetSdkLidar();
    connect(this, &UpdateTasker::MsgUpdateStatusChanged, this,
            &UpdateSdkLidarTasker::UpdateStatusChangedHandle);
}

UpdateSdkLidarTasker::~UpdateSdkLidarTasker() = default;

void UpdateSdkLidarTasker::SetFirmware(const QMap<int, QString>& paths)
{
    std::lock_guard<std::mutex> lock(m_inputMutex);
    if (!m_busy) {
        m_packagePath = paths.value(m_deviceType);
    }
}

void UpdateSdkLidarTasker::MsgStartUpdateHandle()
{
    {
        std::lock_guard<std::mutex> lock(m_inputMutex);
        if (m_busy) {
            return;
        }
        if (m_device == nullptr) {
            m_percent = UpdateFinalCode::kFailedNotReconnected;
            return;
        }
        m_success = true;
        m_busy = true;
        m_percent = 0;
    }
    m_device->SetUpgrading(true);
    emit MsgUpdateStatusChanged(UpdateStatusType{1});
}

void UpdateSdkLidarTasker::UpdateStatusChangedHandle(UpdateStatusType status)
{
    m_state = status;
    // This build has no upgrade steps: a started upgrade ends at once as failed, the sensor
    // left connected as it was.
    m_success = false;
    m_package.reset();
    m_percent = UpdateFinalCode::kFailedReconnected;
    m_device->SetUpgrading(false);
    m_busy = false;
}
