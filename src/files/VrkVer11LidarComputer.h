#pragma once

#include "files/FileLidarComputer.h"

// Decoder of a version 1.1 device: records of every data type; the pose of the device record
// applies when its extrinsic flag is 1. See FileLidarComputer.
class VrkVer11LidarComputer : public FileLidarComputer {
    Q_OBJECT

public:
    VrkVer11LidarComputer(uint8_t deviceIndex, bool extrinsicEnabled);

protected:
    RecordedBatchResult DecodeBatch(const uint8_t* data, size_t size,
                                    const PointDecodeSettings& settings, ColorRgb& colour,
                                    PointFrameHalf& frame, ByteBuffer& packets) override;
};
