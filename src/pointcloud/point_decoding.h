#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pointcloud/LidarColorCoding.h"
#include "pointcloud/point_records.h"

class ExtrinsicTransform;

// How a point source turns its returns into records and display points.
struct PointDecodeSettings {
    // Applied to every local position; without one the position stays in the sensor's frame.
    const ExtrinsicTransform* transform = nullptr;
    ColorCodingSettings colors;
    bool highlight = true;
    int32_t tagFilter = 0;
    uint8_t deviceIndex = 0;
    int32_t extrinsicEnabled = 1;
};

// Where the returns go. Each record's index is the number of records before it in records; a
// return that passes the tag filter also appends its display point to cloud and that index to
// indices.
struct PointDecodeTarget {
    std::vector<PclPointDetail>* records;
    DisplayCloud* cloud;
    std::vector<int32_t>* indices;
};

// Decodes one packet of size bytes (a whole packet, as WalkPointStream hands them out). colour
// carries the colour from one point to the next for the modes that keep it. Returns the number
// of records appended: 0 for an IMU packet, and for bytes shorter than their type's packet or of
// a type that is not defined.
size_t DecodePointPacket(const uint8_t* packet, size_t size, const PointDecodeSettings& settings,
                         ColorRgb& colour, const PointDecodeTarget& target);
