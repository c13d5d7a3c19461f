#include "files/las_format.h"

#include <cmath>
#include <cstring>

#include "core/byte_io.h"

int32_t MetresToMillimetres(float metres)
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

void LasBounds::Add(int32_t x, int32_t y, int32_t z)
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

void EncodeLasHeader(uint32_t pointCount, const LasBounds& bounds, uint8_t* out)
{
    std::memset(out, 0, kLasHeaderSize);
    std::memcpy(out + kLasSignatureAt, "LASF", 4);
    out[kLasVersionMajorAt] = 1;
    out[kLasVersionMinorAt] = 2;
    WriteLe16(out + kLasHeaderSizeAt, static_cast<uint16_t>(kLasHeaderSize));
    WriteLe32(out + kLasPointOffsetAt, static_cast<uint32_t>(kLasHeaderSize));
    WriteLe32(out + kLasVlrCountAt, 0);
    out[kLasPointFormatAt] = kLasPointFormat;
    WriteLe16(out + kLasPointRecordLengthAt, static_cast<uint16_t>(kLasPointRecordSize));
    WriteLe32(out + kLasPointCountAt, pointCount);
    for (int i = 0; i < 3; ++i) {
        WriteLeF64(out + kLasScaleAt + 8 * i, kLasScale);
        WriteLeF64(out + kLasOffsetAt + 8 * i, 0.0);
    }
    if (bounds.IsEmpty()) {
        return;
    }
    const int32_t extents[6] = {bounds.maxX, bounds.minX, bounds.maxY,
                                bounds.minY, bounds.maxZ, bounds.minZ};
    for (int i = 0; i < 6; ++i) {
        WriteLeF64(out + kLasBoundsAt + 8 * i, extents[i] * kLasScale);
    }
}

void EncodeLasPoint(int32_t x, int32_t y, int32_t z, uint8_t reflectivity, uint16_t sourceId,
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
    const Rgb8 c = ReflectivityToRgb(reflectivity);
    WriteLe16(out + kLasPointRgbAt, c.r);
    WriteLe16(out + kLasPointRgbAt + 2, c.g);
    WriteLe16(out + kLasPointRgbAt + 4, c.b);
}
