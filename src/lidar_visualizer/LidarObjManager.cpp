#include "lidar_visualizer/LidarObjManager.h"

#include <cstring>
#include <set>
#include <utility>

#include "devices/LidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "files/TuvPlayer.h"
#include "lidar_visualizer/lidar_obj_model_type.h"
#include "points/FramePacketRecorder.h"

namespace {

LidarObjManager* s_instance = nullptr;

// The sensors of one Castra unit share their code's first 14 characters.
constexpr int kUnitPrefixLength = 14;
constexpr int kLidarCodeBytes = 16;

QString Prefix(const QString& code)
{
    return code.left(kUnitPrefixLength);
}

// The model code of a sensor, 0 for one that has no model (hubs, Hesta).
int32_t ModelCode(int32_t deviceType, const QString& code)
{
    switch (deviceType) {
        case 1:
            // A Castra unit reports its three sensors as type 1; only the code tells them apart.
            return code.startsWith(QLatin1String("1LV"), Qt::CaseSensitive) ? 2 : 1;
        case 2:
            return 3;
        case 3:
            return 4;
        case 6:
            return 5;
        case 7:
            return 6;
        default:
            return 0;
    }
}

}  // namespace

LidarObjManager::LidarObjManager(ModelSetSource modelSets, RecordedDevices recorded)
    : QObject(nullptr), m_modelSets(std::move(modelSets)), m_recorded(std::move(recorded))
{
    if (!m_recorded.list) {
        m_recorded.list = [](std::vector<VrkDeviceInfo>* devices) {
            TuvPlayer* player = TuvPlayer::GetInstance();
            if (player != nullptr && devices != nullptr) {
                player->GetDeviceInfoList(*devices);
            }
        };
    }
    if (!m_recorded.shown) {
        m_recorded.shown = [](int index) {
            TuvPlayer* player = TuvPlayer::GetInstance();
            return player != nullptr && player->IsLidarDisplayEnabled(index);
        };
    }
    if (s_instance != nullptr) {
        return;
    }
    s_instance = this;
    if (LidarProxyManager* proxies = LidarProxyManager::GetInstance()) {
        connect(proxies, &LidarProxyManager::MsgLidarProxyChanged, this,
                &LidarObjManager::MsgLidarProxyChangedHandle);
        connect(proxies, &LidarProxyManager::MsgLidarProxyExtrinsicChanged, this,
                &LidarObjManager::MsgLidarProxyExtrinsicChangedHandle);
    }
    if (TuvPlayer* player = TuvPlayer::GetInstance()) {
        connect(player, &TuvPlayer::MsgVrkLidarChanged, this,
                &LidarObjManager::MsgVrkLidarChangedHandle);
    }
}

// Clearing the pointer keeps a late caller from reaching a deleted manager; in the program the
// manager outlives every view anyway.
LidarObjManager::~LidarObjManager()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

LidarObjManager* LidarObjManager::GetInstance()
{
    return s_instance;
}

void LidarObjManager::GetObjInfos(QMap<QString, LidarObjInfo>& infos) const
{
    infos = m_objects;
}

LidarObjModelRegistry* LidarObjManager::GetModelSet(int code) const
{
    if (code < 1 || code > kLidarObjModelTypeCount || !m_modelSets) {
        return nullptr;
    }
    return m_modelSets(code - 1);
}

void LidarObjManager::UpdateExtrinsics(QMap<QString, ExtrinsicPose> poses)
{
    for (auto it = poses.cbegin(); it != poses.cend(); ++it) {
        const auto name = m_prefixes.constFind(Prefix(it.key()));
        if (name != m_prefixes.cend()) {
            m_objects[*name].pose = it.value();
        }
    }
    emit MsgObjChanged();
}

void LidarObjManager::AddLidar(const QString& code, int32_t deviceType, const ExtrinsicPose& pose)
{
    const int32_t modelCode = ModelCode(deviceType, code);
    if (modelCode == 0) {
        return;
    }
    const QString prefix = Prefix(code);
    const QString name = modelCode == 2 ? prefix + QLatin1Char('X') : code;
    // Among sensors that yield one name or one prefix the first one added decides.
    if (!m_objects.contains(name)) {
        m_objects.insert(name, LidarObjInfo{modelCode, pose});
    }
    if (!m_prefixes.contains(prefix)) {
        m_prefixes.insert(prefix, name);
    }
}

void LidarObjManager::RebuildFromProxies()
{
    m_objects.clear();
    m_prefixes.clear();
    if (LidarProxyManager* proxies = LidarProxyManager::GetInstance()) {
        for (const QString& code : proxies->GetCodes()) {
            const LidarProxy* proxy = proxies->GetProxy(code);
            // A sensor whose points are hidden, or whose pose never arrived, is not drawn.
            if (proxy != nullptr && proxy->IsDisplayEnabled() && proxy->IsExtrinsicKnown()) {
                AddLidar(code, proxy->GetDeviceType(), proxy->GetExtrinsicPose());
            }
        }
    }
    emit MsgObjChanged();
}

void LidarObjManager::MsgLidarProxyChangedHandle()
{
    RebuildFromProxies();
}

void LidarObjManager::MsgLidarProxyExtrinsicChangedHandle()
{
    RebuildFromProxies();
    if (LidarProxyManager* proxies = LidarProxyManager::GetInstance()) {
        std::set<QString> handled;
        for (const QString& code : proxies->GetCodes()) {
            const QString prefix = Prefix(code);
            const auto name = m_prefixes.constFind(prefix);
            const LidarProxy* proxy = proxies->GetProxy(code);
            if (name == m_prefixes.cend() || proxy == nullptr || !handled.insert(prefix).second) {
                continue;
            }
            m_objects[*name].pose = proxy->GetExtrinsicPose();
        }
    }
    emit MsgObjChanged();
}

void LidarObjManager::MsgVrkLidarChangedHandle()
{
    std::vector<VrkDeviceInfo> devices;
    m_recorded.list(&devices);
    m_objects.clear();
    m_prefixes.clear();
    for (size_t i = 0; i < devices.size(); ++i) {
        if (!m_recorded.shown(static_cast<int>(i))) {
            continue;
        }
        const VrkDeviceInfo& device = devices[i];
        const char* code = device.lidarCode;
        const size_t length = strnlen(code, kLidarCodeBytes);
        AddLidar(QString::fromLatin1(code, static_cast<int>(length)), device.deviceType,
                 device.pose);
    }
    emit MsgObjChanged();
}
