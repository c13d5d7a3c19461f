#pragma once

#include <string>
#include <utility>

#include "lidar_visualizer/LidarObjOperator.h"

// The operator of the Dovra model set.
// Serves device type 7.
class LidarObjOperatorDovra : public LidarObjOperator {
public:
    static constexpr LidarObjOperatorKind kKind{
        LidarObjModelType::Dovra, 1, {"fov", nullptr, nullptr}, 0.005};

    explicit LidarObjOperatorDovra(std::string name) : LidarObjOperator(std::move(name), kKind) {}
};
