#include "firmware/UpdateV1SubLidarTasker.h"

#include "devices/DeviceHub.h"
#include "devices/device_types.h"
#include "firmware/FirmwareBinFile.h"
#include "protocols/v1/LidarAPI.h"

UpdateV1SubLidarTasker::UpdateV1SubLidarTasker(const QString& hubCode, DeviceManager* devices)
    : UpdateTasker(hubCode)
{
    DeviceBase* device = FindDevice(hubCode, devices);
    if (device == nullptr || device->GetKind() != DeviceKind::kHub) {
        return;
    }
    m_hub = qobject_cast<DeviceHub*>(device);
    if (m_hub == nullptr) {
        return;
    }
    m_sdk = m_hub->GetSdkLidar();
    m_v1 = m_hub->GetLidarApi();
    if (m_v1 != nullptr) {
        m_v1->ConnectApiAck(this, SIGNAL(MsgApiAck(int, int, unsigned char*, int)));
    }
    connect(this, &UpdateV1SubLidarTasker::MsgApiAck, this,
            &UpdateV1SubLidarTasker::MsgApiAckHandle);
    connect(this, &UpdateTasker::MsgUpdateStatusChanged, this,
            &UpdateV1SubLidarTasker::UpdateStatusChangedHandle);
}

UpdateV1SubLidarTasker::~UpdateV1SubLidarTasker() = default;

void UpdateV1SubLidarTasker::SetFirmware(const QMap<int, QString>& paths)
{
    std::lock_guard<std::mutex> lock(m_inputMutex);
    if (!m_busy) {
        m_imagePaths = paths;
    }
}

void UpdateV1SubLidarTasker::SetChildList(const QStringList& codes)
{
    std::lock_guard<std::mutex> lock(m_inputMutex);
    if (m_busy) {
        return;
    }
    QMap<QString, HubSubLidarInfo> infos;
    if (m_hub != nullptr) {
        m_hub->GetSubLidarInfos(infos);
    }
    m_childList.clear();
    QMap<QString, int> percents;
    for (const QString& code : codes) {
        if (infos.contains(code) && !m_childList.contains(code)) {
            m_childList.append(code);
            percents.insert(code, 0);
        }
    }
    std::lock_guard<std::mutex> progressLock(m_progressMutex);
    m_childPercents = percents;
}

void UpdateV1SubLidarTasker::GetProgress(QMap<QString, int>& progress)
{
    std::lock_guard<std::mutex> lock(m_progressMutex);
    progress = m_childPercents;
}

void UpdateV1SubLidarTasker::MsgStartUpdateHandle()
{
    {
        std::lock_guard<std::mutex> lock(m_inputMutex);
        if (m_busy || m_childList.isEmpty() || m_hub == nullptr) {
            return;
        }
        m_success = true;
        m_busy = true;
    }
    m_hub->SetUpgrading(true);
    emit MsgUpdateStatusChanged(UpdateStatusType{1});
}

void UpdateV1SubLidarTasker::UpdateStatusChangedHandle(UpdateStatusType status)
{
    m_state = status;
    // This build has no upgrade steps: a started upgrade ends at once as failed, the hub left
    // connected as it was.
    m_success = false;
    m_package.reset();
    m_pack = BigPackFile();
    SetAllChildPercents(UpdateFinalCode::kFailedReconnected);
    m_hub->SetUpgrading(false);
    m_busy = false;
}

void UpdateV1SubLidarTasker::MsgApiAckHandle(int, int, unsigned char*, int) {}

void UpdateV1SubLidarTasker::SetAllChildPercents(int percent)
{
    std::lock_guard<std::mutex> lock(m_progressMutex);
    for (auto it = m_childPercents.begin(); it != m_childPercents.end(); ++it) {
        if (it.value() >= 0) {
            it.value() = percent;
        }
    }
}
