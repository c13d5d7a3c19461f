#include "firmware/UpdateV1LidarTasker.h"

#include "devices/DeviceLidar.h"
#include "devices/device_types.h"
#include "firmware/FirmwareBinFile.h"
#include "protocols/v1/LidarAPI.h"

UpdateV1LidarTasker::UpdateV1LidarTasker(const QString& code, DeviceManager* devices)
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
    m_v1 = m_device->GetLidarApi();
    if (m_v1 != nullptr) {
        m_v1->ConnectApiAck(this, SIGNAL(MsgApiAck(int, int, unsigned char*, int)));
    }
    connect(this, &UpdateV1LidarTasker::MsgApiAck, this, &UpdateV1LidarTasker::MsgApiAckHandle);
    connect(this, &UpdateTasker::MsgUpdateStatusChanged, this,
            &UpdateV1LidarTasker::UpdateStatusChangedHandle);
}

UpdateV1LidarTasker::~UpdateV1LidarTasker() = default;

void UpdateV1LidarTasker::SetFirmware(const QMap<int, QString>& paths)
{
    std::lock_guard<std::mutex> lock(m_inputMutex);
    if (!m_busy) {
        m_imagePath = paths.value(m_deviceType);
    }
}

void UpdateV1LidarTasker::MsgStartUpdateHandle()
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
        m_loaderRebootDone = false;
        m_busy = true;
        m_percent = 0;
        m_success = true;
    }
    m_device->SetUpgrading(true);
    emit MsgUpdateStatusChanged(UpdateStatusType{1});
}

void UpdateV1LidarTasker::UpdateStatusChangedHandle(UpdateStatusType status)
{
    m_state = status;
    // This build has no upgrade steps: a started upgrade ends at once as failed, the sensor
    // left connected as it was.
    m_success = false;
    m_image.reset();
    m_percent = UpdateFinalCode::kFailedReconnected;
    m_device->SetUpgrading(false);
    m_busy = false;
}

void UpdateV1LidarTasker::MsgApiAckHandle(int, int, unsigned char*, int) {}
