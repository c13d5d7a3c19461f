/*
 * Builds the version 1.0 device decoder and hands each batch to DecodeVrk10Records; the base gets
 * false where the version 1.1 decoder passes its extrinsic flag.
 */
#include "files/VrkVer10LidarComputer.h"

VrkVer10LidarComputer::VrkVer10LidarComputer(uint8_t deviceIndex)
    : FileLidarComputer(deviceIndex, false)
{
}

RecordedBatchResult VrkVer10LidarComputer::DecodeBatch(const uint8_t* data, size_t size,
                                                       const PointDecodeSettings& settings,
                                                       ColorRgb& colour, PointFrameHalf& frame,
                                                       ByteBuffer& packets)
{
    return DecodeVrk10Records(data, size, settings, colour, frame, packets);
}
