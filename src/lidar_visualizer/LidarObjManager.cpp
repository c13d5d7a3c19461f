#include "lidar_visualizer/LidarObjManager.h"

#include "devices/LidarProxyManager.h"

namespace {

LidarObjManager* s_instance = nullptr;

}  // namespace

LidarObjManager::LidarObjManager() : QObject(nullptr)
{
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

void LidarObjManager::MsgLidarProxyChangedHandle() {}

void LidarObjManager::MsgLidarProxyExtrinsicChangedHandle() {}
