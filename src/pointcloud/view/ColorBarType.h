#pragma once

#include <cstdint>

// The legend the 3D view's colour bar shows. Callers may pass any number: one outside the
// three leaves the bar with the table and title it had.
enum class ColorBarType : int32_t {
    Reflectivity = 1,
    Distance = 2,
    Elevation = 3,
};
