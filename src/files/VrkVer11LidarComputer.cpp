/*
 * Decodes a version 1.1 device's batches through DecodeVrk11Records; the extrinsic flag given at
 * construction goes to FileLidarComputer unchanged, unlike the fixed false of the version 1.0
 * decoder.
 */
#include "files/VrkVer11LidarComputer.h"

VrkVer11LidarComputer::VrkVer11LidarComputer(uint8_t deviceIndex, bool extrinsicEnabled)
    : FileLidarComputer(deviceIndex, extrinsicEnabled)
{
}

RecordedBatchResult VrkVer11LidarComputer::DecodeBatch(const uint8_t* data, size_t size,
                                                       const PointDecodeSettings& settings,
                                                       ColorRgb& colour, PointFrameHalf& frame,
                                                       ByteBuffer& packets)
{
    return DecodeVrk11Records(data, size, settings, colour, frame, packets);
}
