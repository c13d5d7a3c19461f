#pragma once

#include <string>
#include <utility>

#include "lidar_visualizer/LidarObjOperator.h"

// The operator of the Castra model set.
// A Castra unit: three sensors in one housing, with a left, a centre and a right field of view.
class LidarObjOperatorCastra : public LidarObjOperator {
public:
    static constexpr LidarObjOperatorKind kKind{
        LidarObjModelType::Castra, 3, {"fov_left", "fov_middle", "fov_right"}, 0.0004};

    explicit LidarObjOperatorCastra(std::string name) : LidarObjOperator(std::move(name), kKind) {}
};
