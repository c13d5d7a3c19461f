/*
 * Ties the Fasta model type to a single FOV group read under "fov" and scaled by 0.0008.
 */
#pragma once

#include <string>
#include <utility>

#include "lidar_visualizer/LidarObjOperator.h"

// The operator of the Fasta model set.
class LidarObjOperatorFasta : public LidarObjOperator {
public:
    static constexpr LidarObjOperatorKind kKind{
        LidarObjModelType::Fasta, 1, {"fov", nullptr, nullptr}, 0.0008};

    explicit LidarObjOperatorFasta(std::string name) : LidarObjOperator(std::move(name), kKind) {}
};
