/*
 * Ties the Arkel model type to a single FOV group read under the key "fov" and scaled by 0.0004.
 */
#pragma once

#include <string>
#include <utility>

#include "lidar_visualizer/LidarObjOperator.h"

// The operator of the Arkel model set.
class LidarObjOperatorArkel : public LidarObjOperator {
public:
    static constexpr LidarObjOperatorKind kKind{
        LidarObjModelType::Arkel, 1, {"fov", nullptr, nullptr}, 0.0004};

    explicit LidarObjOperatorArkel(std::string name) : LidarObjOperator(std::move(name), kKind) {}
};
