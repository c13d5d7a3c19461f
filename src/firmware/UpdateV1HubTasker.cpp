#include "firmware/UpdateV1HubTasker.h"

#include "devices/DeviceHub.h"
#include "devices/device_types.h"
#include "firmware/FirmwareBinFile.h"
#include "protocols/v1/LidarAPI.h"

UpdateV1HubTasker::UpdateV1HubTasker(const QString& code, DeviceManager* devices)
    : UpdateTasker(code)
{
    DeviceBase* device = FindDevice(code, devices);
    if (device == nullptr || device->GetKind() != DeviceKind::kHub) {
        return;
    }
    m_device = qobject_cast<DeviceHub*>(device);
    if (m_device == nullptr) {
        return;
    }
    m_deviceType = m_device->GetType();
    m_sdk = m_device->GetSdkLidar();
    m_v1 = m_device->GetLidarApi();
    if (m_v1 != nullptr) {
        m_v1->ConnectApiAck(this, SIGNAL(MsgApiAck(int, int, unsigned char*, int)));
    }
    connect(this, &UpdateV1HubTasker::MsgApiAck, this, &UpdateV1HubTasker::MsgApiAckHandle);
    connect(this, &UpdateTasker::MsgUpdateStatusChanged, this,
            &UpdateV1HubTasker::UpdateStatusChangedHandle);
}

UpdateV1HubTasker::~UpdateV1HubTasker() = default;

void UpdateV1HubTasker::SetFirmware(const QMap<int, QString>& paths)
{
    std::lock_guard<std::mutex> lock(m_inputMutex);
    if (!m_busy) {
        m_imagePath = paths.value(m_deviceType);
    }
}

void UpdateV1HubTasker::MsgStartUpdateHandle()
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

void UpdateV1HubTasker::UpdateStatusChangedHandle(UpdateStatusType status)
{
    m_state = status;
    // This build has no upgrade steps: a started upgrade ends at once as failed, the hub
    // left connected as it was.
    m_success = false;
    m_image.reset();
    m_percent = UpdateFinalCode::kHubFailedReconnected;
    m_device->SetUpgrading(false);
    m_busy = false;
}

void UpdateV1HubTasker::MsgApiAckHandle(int, int, unsigned char*, int) {}
