/*
 * Ties the Brenno model type to one FOV group under "fov", scaled by 0.03; everything else comes
 * from the base.
 */
#pragma once

#include <string>
#include <utility>

#include "lidar_visualizer/LidarObjOperator.h"

// The operator of the Brenno model set.
class LidarObjOperatorBrenno : public LidarObjOperator {
public:
    static constexpr LidarObjOperatorKind kKind{
        LidarObjModelType::Brenno, 1, {"fov", nullptr, nullptr}, 0.03};

    explicit LidarObjOperatorBrenno(std::string name) : LidarObjOperator(std::move(name), kKind) {}
};
