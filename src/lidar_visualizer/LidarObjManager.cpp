/*
 * Keeps a process-wide pointer to the first manager built and, for that one only, connects the
 * proxy manager's two change signals to handlers that do nothing yet. Model sets are not stored
 * here: GetModelSet turns a 1-based code into the 0-based type and asks the function given at
 * construction, so sets built after the manager are still reached.
 */
#include "lidar_visualizer/LidarObjManager.h"

#include <utility>

#include "devices/LidarProxyManager.h"
#include "lidar_visualizer/lidar_obj_model_type.h"

namespace {

LidarObjManager* s_instance = nullptr;

}  // namespace

LidarObjManager::LidarObjManager(ModelSetSource modelSets)
    : QObject(nullptr), m_modelSets(std::move(modelSets))
{
    // A later manager keeps its source but is neither the instance nor subscribed.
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
}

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

LidarObjModelRegistry* LidarObjManager::GetModelSet(int code) const
{
    // Calling an empty std::function throws, so an empty source is checked here. Code 1 asks the
    // source for type 0.
    if (code < 1 || code > kLidarObjModelTypeCount || !m_modelSets) {
        return nullptr;
    }
    return m_modelSets(code - 1);
}

void LidarObjManager::UpdateExtrinsics(QMap<QString, ExtrinsicPose> poses)
{
    Q_UNUSED(poses);
}

void LidarObjManager::MsgLidarProxyChangedHandle() {}

void LidarObjManager::MsgLidarProxyExtrinsicChangedHandle() {}
