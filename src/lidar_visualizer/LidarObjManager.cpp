#include "lidar_visualizer/LidarObjManager.h"

namespace {

LidarObjManager* s_instance = nullptr;

}  // namespace

LidarObjManager::LidarObjManager() : QObject(nullptr)
{
    if (s_instance == nullptr) {
        s_instance = this;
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
