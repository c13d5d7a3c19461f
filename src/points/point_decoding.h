#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ExtrinsicTransform.h"
#include "points/LidarColorCoding.h"
#include "points/point_packet.h"
#include "points/point_records.h"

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

// Colours the point at p (rgb carries the colour on for the modes that keep it) and, when its
// tag passes the filter, appends its display point to cloud and the record's index to indices.
// Decoding and recolouring a frame place their display points through this one step.
inline void AppendDisplayPoint(const PointDecodeSettings& settings, const Point3f& p,
                               uint8_t reflectivity, uint8_t tag, int32_t index, ColorRgb& rgb,
                               DisplayCloud& cloud, std::vector<int32_t>& indices)
{
    ComputeColor(settings.colors, p.x, p.y, p.z, reflectivity, 0, rgb);
    if (!PassesTagFilter(tag, settings.tagFilter)) {
        return;
    }
    DisplayPoint d;
    d.x = p.x;
    d.y = p.y;
    d.z = p.z;
    d.b = rgb.blue;
    d.g = rgb.green;
    d.r = rgb.red;
    d.a = settings.highlight ? 255 : 30;
    cloud.push_back(d);
    indices.push_back(index);
}

// Decodes one packet of size bytes (a whole packet, as WalkPointStream hands them out). colour
// carries the colour from one point to the next for the modes that keep it. Returns the number
// of records appended: 0 for an IMU packet, and for bytes shorter than their type's packet or of
// a type that is not defined.
size_t DecodePointPacket(const uint8_t* packet, size_t size, const PointDecodeSettings& settings,
                         ColorRgb& colour, const PointDecodeTarget& target);
