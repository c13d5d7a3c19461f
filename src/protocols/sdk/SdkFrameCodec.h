#pragma once

#include <cstddef>
#include <cstdint>

#include "protocols/sdk/sdk_wire.h"

// Packs outgoing SDK frames (and the first-generation frames the SDK stack sends to a
// device's loader) and extracts incoming ones from a receive buffer. Knows nothing of command
// meaning. Owned by the command transport and used from its thread only; the parse functions
// touch only the buffers they are given.
class SdkFrameCodec {
public:
    static constexpr size_t kV1HeaderOutSize = 11;

    void SetSeq(uint16_t seq) { m_seq = seq; }

    // Writes a frame with this codec's sequence number and type; the total length
    // (payloadLen + 13), or -1 when that is not strictly less than capacity.
    int PackFrame(const uint8_t* payload, int payloadLen, uint8_t* out, int capacity) const;
    // The same for a first-generation frame (sender 0x0A, receiver 0xAD, flags 0x40); also -1
    // when the payload is longer than a first-generation frame can describe (1010 bytes).
    int PackV1Frame(const uint8_t* payload, int payloadLen, uint8_t* out, int capacity,
                    uint8_t cmdSet, uint8_t cmdId) const;

    // Extracts the first valid frame: copies its 9 header bytes to header and its payload to
    // payload, removes every byte up to its end from the front of buffer and lowers available
    // by as much, and returns the payload length. Returns 0, with every buffered byte
    // discarded, when no frame is found; a frame with an empty payload is consumed and also
    // gives 0. Partial frames are never kept: each datagram carries whole frames.
    static int ParseFrame(uint8_t* buffer, int& available, uint8_t* header, uint8_t* payload,
                          int payloadCapacity);
    // The same for first-generation frames: header receives 11 bytes (up to the command id)
    // and payload what follows the command id.
    static int ParseV1Frame(uint8_t* buffer, int& available, uint8_t* header, uint8_t* payload,
                            int payloadCapacity);

private:
    uint16_t m_seq = 0;
    // Nothing changes it: every frame this system sends is a command.
    SdkFrameType m_type = SdkFrameType::Command;
};
