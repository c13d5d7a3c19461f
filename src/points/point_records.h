#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What decoding makes of one return: the record that keeps everything known about it (listed
// by the spreadsheet, written to CSV and LAS, used by the area statistics) and, when the tag
// filter keeps it, the display point that the view draws.

// One record per return, 84 bytes in natural alignment. Positions are metres; ori_* are the
// packet's own values (millimetres, hundredths of a degree).
struct PclPointDetail {
    uint8_t device_index = 0;
    uint8_t version = 0;
    uint8_t slot = 0;
    uint8_t lidar_id = 0;
    uint8_t reserved = 0;
    uint32_t error_code = 0;
    uint8_t timestamp_type = 0;
    uint8_t data_type = 0;
    uint8_t timestamp[8] = {};  // as the packet carries it; its meaning is the reader's
    float x = 0.0f;             // after the sensor's extrinsic transform
    float y = 0.0f;
    float z = 0.0f;
    float local_x = 0.0f;  // in the sensor's own frame
    float local_y = 0.0f;
    float local_z = 0.0f;
    uint8_t reflectivity = 0;
    uint8_t tag = 0;
    int32_t ori_x = 0;  // Cartesian packets only
    int32_t ori_y = 0;
    int32_t ori_z = 0;
    uint32_t ori_radius = 0;  // spherical packets only
    uint32_t ori_theta = 0;
    uint32_t ori_phi = 0;
    uint32_t index = 0;  // position among the records decoded by the same pull
    int32_t extrinsic_enabled = 0;
};
static_assert(sizeof(PclPointDetail) == 84, "the record keeps its 84-byte size");

// A position with its colour. The layout is the one the view's point cloud type uses (x, y, z,
// a fourth coordinate of 1, then blue, green, red, alpha, padded to 32 bytes), so the view
// takes a whole cloud over with one copy and this library needs no point-cloud library.
struct alignas(16) DisplayPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;
    uint8_t padding[12] = {};
};
static_assert(sizeof(DisplayPoint) == 32, "one display point fills 32 bytes");
static_assert(offsetof(DisplayPoint, b) == 16, "colour follows the four coordinates");

// Width = number of points, height 1.
using DisplayCloud = std::vector<DisplayPoint>;
