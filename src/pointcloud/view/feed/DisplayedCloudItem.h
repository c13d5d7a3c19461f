#pragma once

#include <cstdint>

#include <QString>

// One point cloud the frame handler keeps in the 3D view.
struct DisplayedCloudItem {
    QString label;    // empty, except in the calibration list where it repeats the sensor's id
    QString cloudId;  // the id under which the cloud is in the view
    int32_t pointCount = 0;
};
