#pragma once

#include <cstdint>

// The sensor model sets; the sensor-model manager's model code is the type plus 1.
enum class LidarObjModelType : int32_t {
    Arkel = 0,
    Castra = 1,
    Fasta = 2,
    Elmet = 3,
    Brenno = 4,
    // Serves device type 7.
    Dovra = 5,
};

constexpr int kLidarObjModelTypeCount = 6;
