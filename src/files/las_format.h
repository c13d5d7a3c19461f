#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/byte_io.h"

// Byte layout of the LAS files the system writes: version 1.2, point data format 2, a 227-byte
// public header without variable length records, then 26-byte point records. Coordinates are
// integer millimetres (scale 0.001, offset 0). Little-endian throughout. Pure functions; the
// writers own the files.

constexpr size_t kLasHeaderSize = 227;
constexpr size_t kLasPointRecordSize = 26;
constexpr uint8_t kLasPointFormat = 2;
constexpr double kLasScale = 0.001;
// Return 1 of 1 with the scan direction flag set.
constexpr uint8_t kLasReturnByte = 0x49;
// The point count field is 32 bits wide; a writer stops at this many records.
constexpr uint64_t kLasMaxPointCount = 0xFFFFFFFFu;

constexpr size_t kLasSignatureAt = 0;
constexpr size_t kLasVersionMajorAt = 24;
constexpr size_t kLasVersionMinorAt = 25;
constexpr size_t kLasHeaderSizeAt = 94;
constexpr size_t kLasPointOffsetAt = 96;
constexpr size_t kLasVlrCountAt = 100;
constexpr size_t kLasPointFormatAt = 104;
constexpr size_t kLasPointRecordLengthAt = 105;
constexpr size_t kLasPointCountAt = 107;
constexpr size_t kLasScaleAt = 131;   // x, y, z doubles
constexpr size_t kLasOffsetAt = 155;  // x, y, z doubles
constexpr size_t kLasBoundsAt = 179;  // max x, min x, max y, min y, max z, min z doubles
static_assert(kLasBoundsAt + 6 * 8 == kLasHeaderSize, "the bounds close the header");

constexpr size_t kLasPointXAt = 0;
constexpr size_t kLasPointIntensityAt = 12;
constexpr size_t kLasPointReturnAt = 14;
constexpr size_t kLasPointSourceAt = 18;
constexpr size_t kLasPointRgbAt = 20;
static_assert(kLasPointRgbAt + 3 * 2 == kLasPointRecordSize, "the colour closes a record");

struct Rgb8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

// The reflectivity ramp from blue over cyan, green and yellow to red, in integer arithmetic:
// the same colours the view gives in its reflectivity mode.
constexpr Rgb8 ReflectivityToRgb(uint8_t reflectivity)
{
    const int r = reflectivity;
    if (r < 30) {
        return {0, static_cast<uint8_t>(r * 255 / 30), 255};
    }
    if (r < 90) {
        return {0, 255, static_cast<uint8_t>((90 - r) * 255 / 60)};
    }
    if (r < 150) {
        return {static_cast<uint8_t>((r * 255 - 22950) / 60), 255, 0};
    }
    return {255, static_cast<uint8_t>((255 - r) * 255 / 106), 0};
}

// Metres to integer millimetres: multiplied by 1000 in single precision and truncated toward
// zero. Values beyond the 32-bit range give its nearest end and NaN gives 0, where a plain cast
// would be undefined. Inline: the writers call it for every coordinate.
inline int32_t MetresToMillimetres(float metres)
{
    const float mm = metres * 1000.0f;
    if (std::isnan(mm)) {
        return 0;
    }
    // 2^31 is exact in single precision; every float below it truncates into range.
    if (mm >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (mm <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(mm);
}

// Extents of the written records, in integer millimetres.
class LasBounds {
public:
    void Add(int32_t x, int32_t y, int32_t z)
    {
        if (m_empty) {
            minX = maxX = x;
            minY = maxY = y;
            minZ = maxZ = z;
            m_empty = false;
            return;
        }
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
        minZ = z < minZ ? z : minZ;
        maxZ = z > maxZ ? z : maxZ;
    }
    bool IsEmpty() const { return m_empty; }
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;

private:
    bool m_empty = true;
};

// 227 bytes: the header with pointCount records and the bounds in metres (all 0 when empty).
void EncodeLasHeader(uint32_t pointCount, const LasBounds& bounds, uint8_t* out);

// The ramp colour of every reflectivity, worked out once.
struct LasRgbTable {
    Rgb8 colour[256];
};
constexpr LasRgbTable MakeLasRgbTable()
{
    LasRgbTable t{};
    for (int r = 0; r < 256; ++r) {
        t.colour[r] = ReflectivityToRgb(static_cast<uint8_t>(r));
    }
    return t;
}
constexpr LasRgbTable kLasRgb = MakeLasRgbTable();

// 26 bytes: the position, the reflectivity as intensity and as its ramp colour, the point
// source id. Inline: the writers call it for every record.
inline void EncodeLasPoint(int32_t x, int32_t y, int32_t z, uint8_t reflectivity, uint16_t sourceId,
                           uint8_t* out)
{
    WriteLe32(out + kLasPointXAt, static_cast<uint32_t>(x));
    WriteLe32(out + kLasPointXAt + 4, static_cast<uint32_t>(y));
    WriteLe32(out + kLasPointXAt + 8, static_cast<uint32_t>(z));
    WriteLe16(out + kLasPointIntensityAt, reflectivity);
    out[kLasPointReturnAt] = kLasReturnByte;
    out[kLasPointReturnAt + 1] = 0;  // classification
    out[kLasPointReturnAt + 2] = 0;  // scan angle rank
    out[kLasPointReturnAt + 3] = 0;  // user data
    WriteLe16(out + kLasPointSourceAt, sourceId);
    const Rgb8 c = kLasRgb.colour[reflectivity];
    WriteLe16(out + kLasPointRgbAt, c.r);
    WriteLe16(out + kLasPointRgbAt + 2, c.g);
    WriteLe16(out + kLasPointRgbAt + 4, c.b);
}
