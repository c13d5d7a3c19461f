/*
 * Fills the LAS public header in place: signature, version 1.2, header size doubling as the point
 * offset since there are no variable length records, point format and length, count, scale and
 * zero offsets, then bounds converted from millimetres to metres.
 */
#include "files/las_format.h"

#include <cstring>

#include "core/byte_io.h"

void EncodeLasHeader(uint32_t pointCount, const LasBounds& bounds, uint8_t* out)
{
    // Zeroing first leaves all six bounds at 0 when the early return below skips them.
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
    // Max before min on each axis, as the header expects; maxX 1500 mm writes 1.5.
    const int32_t extents[6] = {bounds.maxX, bounds.minX, bounds.maxY,
                                bounds.minY, bounds.maxZ, bounds.minZ};
    for (int i = 0; i < 6; ++i) {
        WriteLeF64(out + kLasBoundsAt + 8 * i, extents[i] * kLasScale);
    }
}
