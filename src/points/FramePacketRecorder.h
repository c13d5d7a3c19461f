#pragma once

#include <cstdint>
#include <vector>

#include "core/ExtrinsicPose.h"
#include "points/point_records.h"

class ByteBuffer;

// The device block of a recorded file, 59 bytes on disk: sensor code and hub code (at most 15
// characters each, zero-padded to 16 bytes; the hub code zero for a sensor not behind a hub), the
// device index written in front of each of the sensor's raw records, the device type, the
// extrinsic-enable byte, then the pose.
struct VrkDeviceInfo {
    char lidarCode[16] = {};
    char hubCode[16] = {};
    uint8_t deviceIndex = 0;
    uint8_t deviceType = 0;
    uint8_t extrinsicEnable = 0;
    ExtrinsicPose pose;
};

// The recorder as the point pipeline sees it: what a frame source hands it at every frame cut,
// the device list when recording starts, and the points kept for a save as CSV or LAS. The
// recorder lives in a library above this one and implements it, so the pipeline does not depend
// on the recorded-file code. The frame operations are called from the frame source's thread.
class FramePacketRecorder {
public:
    virtual ~FramePacketRecorder() = default;

    // Empties the payload of the frame being recorded. Called once per frame cut, recording or
    // not, before the sensors' raw records are appended.
    virtual void ClearFramePackets() = 0;
    // Moves all of packets' bytes, raw records of one device, into the frame being recorded and
    // leaves packets empty; when the recorder cannot take them, packets keeps its bytes.
    virtual void AppendFramePackets(ByteBuffer* packets) = 0;
    // Hands the frame payload to the writer; returns at once.
    virtual void SaveFrame() = 0;
    // Replaces the device blocks of the file being recorded. Called when recording starts.
    virtual void SetDeviceInfoList(const std::vector<VrkDeviceInfo>& devices) = 0;
    // Asks the writer to close the file; returns at once.
    virtual void FinishRecording() = 0;
    // Keeps a copy of points for the next save as CSV or LAS, replacing the previous ones.
    virtual void SetLastFramePoints(const std::vector<PclPointDetail>& points) = 0;
};
