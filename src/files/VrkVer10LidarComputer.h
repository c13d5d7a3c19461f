#pragma once

#include "files/FileLidarComputer.h"

// Decoder of a version 1.0 device: 1319-byte records of 100 points in metres, shown without a
// pose and kept as version 1.1 records of data type 0. See FileLidarComputer.
class VrkVer10LidarComputer : public FileLidarComputer {
    Q_OBJECT

public:
    explicit VrkVer10LidarComputer(uint8_t deviceIndex);

protected:
    RecordedBatchResult DecodeBatch(const uint8_t* data, size_t size,
                                    const PointDecodeSettings& settings, ColorRgb& colour,
                                    PointFrameHalf& frame, ByteBuffer& packets) override;
};
