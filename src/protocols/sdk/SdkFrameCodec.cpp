/*
 * Packs and unpacks frames by handing the work to the wire-format helpers. The two pack functions
 * check sizes and pass this codec's sequence number to the SDK packer or the first-generation
 * packer. The two parse functions find a frame with the finder for their format, then pass the
 * result to a shared Extract step. Extract copies the header and payload out and slides the unread
 * tail to the front of the buffer. Repeated calls therefore walk through a datagram one frame at a
 * time, and the buffer is emptied once no further frame is found.
 */
#include "protocols/sdk/SdkFrameCodec.h"

#include <cstring>
#include <optional>

#include "protocols/v1/v1_wire.h"

namespace {

// The header buffer that callers size by kV1HeaderOutSize must hold exactly the bytes Extract
// copies for a first-generation frame.
static_assert(SdkFrameCodec::kV1HeaderOutSize == kV1HeaderSize, "header up to the command id");

int Extract(uint8_t* buffer, int& available, const std::optional<SdkFrameSpan>& span,
            size_t headerSize, uint8_t* header, uint8_t* payload)
{
    // If the finder reports no frame, the whole buffer is dropped rather than kept for a later
    // datagram.
    if (!span) {
        available = 0;
        return 0;
    }
    const size_t size = static_cast<size_t>(available);
    const uint8_t* frame = buffer + span->offset;
    // Both formats end in their CRC, headerSize + payload + trailer; the payload is what
    // lies between.
    const size_t trailer = kSdkFrameOverhead - headerSize;
    // The header size cancels out, so the payload length is always span length minus
    // kSdkFrameOverhead. For example, a 20-byte SDK frame with 13 bytes of overhead yields 7
    // payload bytes.
    const size_t payloadLen = span->length - headerSize - trailer;
    std::memcpy(header, frame, headerSize);
    if (payloadLen > 0) {
        std::memcpy(payload, frame + headerSize, payloadLen);
    }
    // Any junk bytes before the frame are discarded along with the frame itself.
    const size_t consumed = span->offset + span->length;
    // Shifting the remainder to offset 0 lets the next parse call start at the front of the buffer
    // again.
    std::memmove(buffer, buffer + consumed, size - consumed);
    available = static_cast<int>(size - consumed);
    return static_cast<int>(payloadLen);
}

}  // namespace

int SdkFrameCodec::PackFrame(const uint8_t* payload, int payloadLen, uint8_t* out,
                             int capacity) const
{
    if (payloadLen < 0 || capacity < 0) {
        return -1;
    }
    return PackSdkFrame(m_type, m_seq, payload, static_cast<size_t>(payloadLen), out,
                        static_cast<size_t>(capacity));
}

int SdkFrameCodec::PackV1Frame(const uint8_t* payload, int payloadLen, uint8_t* out, int capacity,
                               uint8_t cmdSet, uint8_t cmdId) const
{
    if (payloadLen < 0 || capacity < 0 ||
        static_cast<size_t>(payloadLen) + kV1FrameOverhead >= static_cast<size_t>(capacity)) {
        return -1;
    }
    V1FrameFields fields;
    fields.seq_num = m_seq;
    fields.cmd_set = cmdSet;
    fields.cmd_id = cmdId;
    fields.flag_bit7 = 0;
    fields.frame_type = V1FrameType::Heartbeat;  // flags 0x40, as the loader expects
    fields.receiver_type = kV1DefaultReceiverType;
    fields.receiver_index = kV1DefaultReceiverIndex;
    return ::PackV1Frame(fields, payload, static_cast<size_t>(payloadLen), out);
}

int SdkFrameCodec::ParseFrame(uint8_t* buffer, int& available, uint8_t* header, uint8_t* payload,
                              int payloadCapacity)
{
    if (available <= 0) {
        return 0;
    }
    // A negative payload capacity is passed to the finder as 0.
    const size_t capacity = payloadCapacity < 0 ? 0 : static_cast<size_t>(payloadCapacity);
    return Extract(buffer, available,
                   FindSdkFrame(buffer, static_cast<size_t>(available), capacity), kSdkHeaderSize,
                   header, payload);
}

int SdkFrameCodec::ParseV1Frame(uint8_t* buffer, int& available, uint8_t* header, uint8_t* payload,
                                int payloadCapacity)
{
    if (available <= 0) {
        return 0;
    }
    const size_t capacity = payloadCapacity < 0 ? 0 : static_cast<size_t>(payloadCapacity);
    return Extract(buffer, available,
                   FindLoaderV1Frame(buffer, static_cast<size_t>(available), capacity),
                   kV1HeaderSize, header, payload);
}
