/*
 * Ties the Elmet model type to a single FOV group read under "fov" and scaled by 0.0006.
 */
#pragma once

#include <string>
#include <utility>

#include "lidar_visualizer/LidarObjOperator.h"

// The operator of the Elmet model set.
class LidarObjOperatorElmet : public LidarObjOperator {
public:
    static constexpr LidarObjOperatorKind kKind{
        LidarObjModelType::Elmet, 1, {"fov", nullptr, nullptr}, 0.0006};

    explicit LidarObjOperatorElmet(std::string name) : LidarObjOperator(std::move(name), kKind) {}
};
