#pragma once

#include <vector>

#include "core/ByteBuffer.h"
#include "points/FramePacketRecorder.h"

namespace bench {

// Takes every frame's raw records, as the recorder does when not recording, and drops them.
class IdleRecorder : public FramePacketRecorder {
public:
    void ClearFramePackets() override {}
    void AppendFramePackets(ByteBuffer* packets) override { packets->Clear(); }
    void SaveFrame() override {}
    void SetDeviceInfoList(const std::vector<VrkDeviceInfo>&) override {}
    void FinishRecording() override {}
    void SetLastFramePoints(const std::vector<PclPointDetail>&) override {}
};

}  // namespace bench
