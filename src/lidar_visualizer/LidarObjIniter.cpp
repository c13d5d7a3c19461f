#include "lidar_visualizer/LidarObjIniter.h"

LidarObjIniter::LidarObjIniter() : QObject(nullptr) {}

LidarObjIniter::~LidarObjIniter() = default;

void LidarObjIniter::LoadModels() {}
