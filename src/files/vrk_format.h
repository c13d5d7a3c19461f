#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "points/FramePacketRecorder.h"
#include "points/point_packet.h"

// Byte layout of recorded files (".vrk") with pure encode, decode and walk functions. The
// readers, the recorder, the player and the converter build on them; nothing here opens a file.
//
// Version 1.1 (written and read): 24-byte public header (signature "quend_tech", version bytes
// 1.1.0.0, magic), 5-byte private header (frame duration, device count), 59-byte device blocks,
// then frames: a 24-byte header (current offset, next offset, frame index; all signed 64-bit,
// offsets absolute) and packet records. Version 1.0 (read only) comes in two variants with
// 58-byte device blocks and 32-byte frame headers. Little-endian throughout.

enum class VrkFileVersion : int32_t { Unknown = 0, V10 = 1, V11 = 2 };

constexpr size_t kVrkSignatureSize = 16;
constexpr size_t kVrkSignatureTextSize = 24;  // the text is searched for its end in 24 bytes
constexpr size_t kVrkVersionAt = 16;
constexpr size_t kVrkMagicAt = 20;
constexpr size_t kVrkPublicHeaderSize = 24;
constexpr uint32_t kVrkMagic = 0xAC0EA767;
static_assert(kVrkMagicAt + 4 == kVrkPublicHeaderSize, "the magic closes the public header");

constexpr size_t kVrkFrameDurationAt = 24;
constexpr size_t kVrkDeviceCountAt = 28;
constexpr size_t kVrkPrivateHeaderSize = 5;
constexpr size_t kVrkFileHeaderSize = kVrkPublicHeaderSize + kVrkPrivateHeaderSize;
static_assert(kVrkDeviceCountAt + 1 == kVrkFileHeaderSize, "the device count closes the header");

constexpr size_t kVrkDeviceCodeAt = 0;
constexpr size_t kVrkDeviceHubCodeAt = 16;
constexpr size_t kVrkDeviceCodeSize = 16;
constexpr size_t kVrkDeviceIndexAt = 32;
constexpr size_t kVrkDeviceTypeAt = 33;
constexpr size_t kVrkDeviceExtrinsicAt = 34;
constexpr size_t kVrkDevicePoseAt = 35;
constexpr size_t kVrkDeviceInfoSize = 59;
static_assert(kVrkDevicePoseAt + 6 * 4 == kVrkDeviceInfoSize, "six pose floats close a block");
constexpr size_t kVrk10DeviceBlockSize = 58;  // no extrinsic flag, pose bytes not read

// Device indices the readers accept: 0 to 26, so at most 27 devices can be played back.
constexpr uint8_t kVrkMaxDeviceIndex = 26;
constexpr size_t kVrkMaxDevices = kVrkMaxDeviceIndex + 1;

constexpr uint32_t kVrkFrameDurationMs = 50;

constexpr size_t kVrkFrameHeaderSize = 24;
constexpr size_t kVrkFrameCurrentAt = 0;
constexpr size_t kVrkFrameNextAt = 8;
constexpr size_t kVrkFrameIndexAt = 16;
static_assert(kVrkFrameIndexAt + 8 == kVrkFrameHeaderSize, "the index closes the frame header");

constexpr size_t kVrk10FrameHeaderSize = 32;
constexpr size_t kVrk10PacketCountAt = 24;
constexpr size_t kVrk10PacketRecordSize = 1319;  // always a Cartesian record of 100 points

// Version 1.0 variants: "quend_tech" has the device count right after the 24-byte public
// header; "tuv_V1.0" a 44-byte header whose bytes 16-19 give the first frame's offset.
constexpr size_t kVrk10QuendDeviceCountAt = 24;
constexpr size_t kVrk10TuvHeaderSize = 44;
constexpr size_t kVrk10TuvFirstFrameAt = 16;
constexpr size_t kVrk10TuvDeviceCountAt = 44;

// Longer frames are damage: 64 MiB is over a thousand times what 27 sensors send in 50 ms, and
// a reader never allocates more than this for one frame.
constexpr int64_t kVrkMaxFrameLength = int64_t{64} << 20;

// A packet record: the device index byte, then the sensor's packet as received.
constexpr size_t kVrkRecordIndexAt = 0;
constexpr size_t kVrkRecordHeaderSize = 1 + kPointPacketHeaderSize;  // VrkPackageHeader
constexpr size_t kVrkRecordDataTypeAt = 1 + kPacketDataTypeAt;
static_assert(kVrkRecordDataTypeAt == 10, "the data type is record byte 10");

// The record size of a data type, index byte included; 0 for a type that is not defined.
constexpr size_t VrkRecordSize(uint8_t dataType)
{
    const size_t packet = PointPacketLength(dataType);
    return packet == 0 ? 0 : packet + 1;
}

// The version by its first bytes (missing bytes count as zero): the text up to the first zero
// byte within 24 bytes is "tuv_V1.0" (1.0), or "quend_tech" with version bytes 1.0.0.0 (1.0)
// or 1.1.0.0 (1.1); anything else is not recognised.
VrkFileVersion RecogniseVrkVersion(const uint8_t* data, size_t size);
// True when the signature text is "tuv_V1.0": the 44-byte header variant of version 1.0.
bool IsVrkTuvSignature(const uint8_t* data, size_t size);

// 59 bytes.
void EncodeVrkDeviceInfo(const VrkDeviceInfo& info, uint8_t* out);
VrkDeviceInfo DecodeVrkDeviceInfo(const uint8_t* block);
// A 58-byte 1.0 block: its first 34 bytes, extrinsic flag 0 and a zero pose.
VrkDeviceInfo DecodeVrk10DeviceBlock(const uint8_t* block);

// The 29 + 59 × n bytes in front of the first frame of a 1.1 file. devices.size() must not
// exceed 255; the recorder allows at most kVrkMaxDevices.
std::vector<uint8_t> EncodeVrkFileHeader(const std::vector<VrkDeviceInfo>& devices,
                                         uint32_t frameDurationMs);

struct VrkFrameHeader {
    int64_t currentOffset = 0;
    int64_t nextOffset = 0;
    int64_t frameIndex = 0;    // 1.1 only
    uint32_t packetCount = 0;  // 1.0 only
};

// 24 bytes.
void EncodeVrkFrameHeader(const VrkFrameHeader& header, uint8_t* out);

enum class VrkLayout : uint8_t { V10, V11 };

constexpr size_t VrkFrameHeaderSize(VrkLayout layout)
{
    return layout == VrkLayout::V11 ? kVrkFrameHeaderSize : kVrk10FrameHeaderSize;
}

// header holds VrkFrameHeaderSize(layout) bytes.
VrkFrameHeader DecodeVrkFrameHeader(const uint8_t* header, VrkLayout layout);

// One indexed frame: where its header lies and its length, header included.
struct VrkFrameIndexEntry {
    int64_t frameOffset = 0;
    int64_t frameLength = 0;
    uint32_t packetCount = 0;  // 1.0 only
};

// Accepts a frame header read at file offset readAt from a file of fileSize bytes: its current
// offset equals readAt, its next offset lies behind the header and within the file, and the
// frame is at most kVrkMaxFrameLength long. nullopt for anything else, which is damage.
std::optional<VrkFrameIndexEntry> CheckVrkFrameHeader(const uint8_t* header, VrkLayout layout,
                                                      int64_t readAt, int64_t fileSize);

enum class VrkWalkEnd : uint8_t {
    EndOfFile,    // the last frame ended exactly at the end of the file
    ShortHeader,  // a frame header could not be read whole
    Damaged,      // a frame header did not pass CheckVrkFrameHeader
    Stopped,      // onFrame asked to stop
};

// Reads up to size bytes at offset into out and returns how many it read.
using VrkReadAt = std::function<size_t(int64_t offset, uint8_t* out, size_t size)>;

// The frame walk: from firstFrameOffset, reads each frame header (never a payload), checks it
// and follows its next offset, calling onFrame for each accepted frame in file order; onFrame
// returns false to stop. Ends at the end of the file or at the first header that cannot be
// read whole or is damaged; frames behind it are not reached.
VrkWalkEnd WalkVrkFrames(const VrkReadAt& readAt, int64_t firstFrameOffset, int64_t fileSize,
                         VrkLayout layout,
                         const std::function<bool(const VrkFrameIndexEntry&)>& onFrame);

// The packet records of one whole frame (header included), in order: fn(record, recordSize,
// deviceIndex). 1.1: records found by their data type from byte 24 on, ending at the first
// undefined data type or record that would run past the frame. 1.0: the whole 1319-byte blocks
// that fit behind byte 32. Returns the number of records handed on.
template <typename Fn>
size_t WalkVrkPacketRecords(const uint8_t* frame, size_t size, VrkLayout layout, Fn&& fn)
{
    const size_t headerSize = VrkFrameHeaderSize(layout);
    if (size < headerSize) {
        return 0;
    }
    size_t count = 0;
    size_t at = headerSize;
    if (layout == VrkLayout::V10) {
        for (; size - at >= kVrk10PacketRecordSize; at += kVrk10PacketRecordSize, ++count) {
            fn(frame + at, kVrk10PacketRecordSize, frame[at + kVrkRecordIndexAt]);
        }
        return count;
    }
    while (size - at >= kVrkRecordHeaderSize) {
        const size_t recordSize = VrkRecordSize(frame[at + kVrkRecordDataTypeAt]);
        if (recordSize == 0 || recordSize > size - at) {
            break;
        }
        fn(frame + at, recordSize, frame[at + kVrkRecordIndexAt]);
        at += recordSize;
        ++count;
    }
    return count;
}

// Device index i of a file's device list becomes the table's entry at the index the frame
// source gave it; every other entry is kVrkNoDevice.
constexpr uint8_t kVrkNoDevice = 0xFF;
struct VrkIndexMap {
    uint8_t fileIndex[256];
};

// The indices a recording writes: a list whose indices are already 0..n-1 (in any order) keeps
// them; any other list is numbered by position, so that every record in the file has a device
// block and every block index is below n. devices is updated to the file's indices.
VrkIndexMap MakeDenseVrkIndices(std::vector<VrkDeviceInfo>& devices);

struct VrkPayloadFilter {
    size_t length = 0;          // bytes kept at the start of the payload
    size_t droppedRecords = 0;  // whole records of devices without a block
    size_t damagedBytes = 0;    // the tail from the first record that is not whole
};

// Prepares a frame payload (packet records only, no frame header) for the file in place: each
// record's index byte becomes its file index, records of devices without one are removed, and
// the payload ends before the first record with an undefined data type or one that runs past
// the end, so a reader's packet walk finds exactly the kept records.
VrkPayloadFilter FilterVrkPayload(uint8_t* payload, size_t size, const VrkIndexMap& map);
