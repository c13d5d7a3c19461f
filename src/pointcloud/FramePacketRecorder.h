#pragma once

class ByteBuffer;

// What the point pipeline hands the recorder at every frame cut. The recorder lives in a library
// above this one and implements it, so the pipeline does not depend on the recorded-file code.
class FramePacketRecorder {
public:
    virtual ~FramePacketRecorder() = default;

    // Moves all of packets' bytes, raw records of one device, into the frame being recorded and
    // leaves packets empty; when the recorder cannot take them, packets keeps its bytes.
    virtual void AppendFramePackets(ByteBuffer* packets) = 0;
};
