/*
 * Encodes and decodes the recorded file's binary layout. A signature region gives the version; a
 * file header carries the device count and frame duration and is followed by fixed-size device
 * blocks. Frame headers chain each frame to the next by file offset, and payload records are
 * tagged with a device index. WalkVrkFrames follows that chain, checking each header with
 * CheckVrkFrameHeader before passing it to a callback, and reports why it stopped.
 * MakeDenseVrkIndices builds a map from the indices written in the file to 0..n-1, and
 * FilterVrkPayload rewrites each record's index through that map in place, dropping records whose
 * index has no entry.
 */
#include "files/vrk_format.h"

#include <algorithm>
#include <cstring>

#include "core/byte_io.h"

namespace {

constexpr char kQuendSignature[] = "quend_tech";
constexpr char kTuvSignature[] = "tuv_V1.0";

// The signature text: the bytes up to the first zero within the first 24, missing bytes
// counting as zero. Returns its length in out.
size_t SignatureText(const uint8_t* data, size_t size, uint8_t (&out)[kVrkSignatureTextSize])
{
    // Zeroing first means a 5-byte input reads as those 5 bytes followed by zeros, so the scan
    // always stops within the buffer.
    std::memset(out, 0, sizeof out);
    if (size > 0) {
        std::memcpy(out, data, std::min(size, sizeof out));
    }
    size_t length = 0;
    while (length < sizeof out && out[length] != 0) {
        ++length;
    }
    return length;
}

// Matches only when the lengths are equal too, so a text that merely starts with the expected one,
// or is a prefix of it, does not match.
bool TextEquals(const uint8_t* text, size_t length, const char* expected)
{
    return length == std::strlen(expected) && std::memcmp(text, expected, length) == 0;
}

// Six little-endian floats in 24 bytes: roll, pitch and yaw, then x, y and z. ReadPose uses the
// same order.
void WritePose(const ExtrinsicPose& pose, uint8_t* out)
{
    WriteLeF32(out, pose.roll);
    WriteLeF32(out + 4, pose.pitch);
    WriteLeF32(out + 8, pose.yaw);
    WriteLeF32(out + 12, pose.x);
    WriteLeF32(out + 16, pose.y);
    WriteLeF32(out + 20, pose.z);
}

ExtrinsicPose ReadPose(const uint8_t* in)
{
    ExtrinsicPose pose;
    pose.roll = ReadLeF32(in);
    pose.pitch = ReadLeF32(in + 4);
    pose.yaw = ReadLeF32(in + 8);
    pose.x = ReadLeF32(in + 12);
    pose.y = ReadLeF32(in + 16);
    pose.z = ReadLeF32(in + 20);
    return pose;
}

}  // namespace

// A kTuvSignature text means version 1.0, and nothing else is checked. A kQuendSignature text must
// be followed by the version bytes 1, minor, 0, 0, with minor 0 or 1: 1,1,0,0 gives V11, and
// 1,2,0,0 gives Unknown.
VrkFileVersion RecogniseVrkVersion(const uint8_t* data, size_t size)
{
    uint8_t head[kVrkSignatureTextSize];
    const size_t length = SignatureText(data, size, head);
    if (TextEquals(head, length, kTuvSignature)) {
        return VrkFileVersion::V10;
    }
    if (!TextEquals(head, length, kQuendSignature)) {
        return VrkFileVersion::Unknown;
    }
    // The version bytes come from the zero-padded copy, so data too short to hold them reads zeros
    // there and comes out Unknown.
    const uint8_t* v = head + kVrkVersionAt;
    if (v[0] == 1 && v[2] == 0 && v[3] == 0) {
        if (v[1] == 0) {
            return VrkFileVersion::V10;
        }
        if (v[1] == 1) {
            return VrkFileVersion::V11;
        }
    }
    return VrkFileVersion::Unknown;
}

bool IsVrkTuvSignature(const uint8_t* data, size_t size)
{
    uint8_t head[kVrkSignatureTextSize];
    const size_t length = SignatureText(data, size, head);
    return TextEquals(head, length, kTuvSignature);
}

// Writes only the fields at their offsets. Any other bytes of the block stay as the caller left
// them, which EncodeVrkFileHeader has zeroed.
void EncodeVrkDeviceInfo(const VrkDeviceInfo& info, uint8_t* out)
{
    std::memcpy(out + kVrkDeviceCodeAt, info.lidarCode, kVrkDeviceCodeSize);
    std::memcpy(out + kVrkDeviceHubCodeAt, info.hubCode, kVrkDeviceCodeSize);
    out[kVrkDeviceIndexAt] = info.deviceIndex;
    out[kVrkDeviceTypeAt] = info.deviceType;
    out[kVrkDeviceExtrinsicAt] = info.extrinsicEnable;
    WritePose(info.pose, out + kVrkDevicePoseAt);
}

// A newer block is a 1.0 block plus the extrinsic flag and the pose, so the shared part is decoded
// first.
VrkDeviceInfo DecodeVrkDeviceInfo(const uint8_t* block)
{
    VrkDeviceInfo info = DecodeVrk10DeviceBlock(block);
    info.extrinsicEnable = block[kVrkDeviceExtrinsicAt];
    info.pose = ReadPose(block + kVrkDevicePoseAt);
    return info;
}

// A 1.0 block has no extrinsic data, so those fields keep whatever VrkDeviceInfo starts them with.
VrkDeviceInfo DecodeVrk10DeviceBlock(const uint8_t* block)
{
    VrkDeviceInfo info;
    std::memcpy(info.lidarCode, block + kVrkDeviceCodeAt, kVrkDeviceCodeSize);
    std::memcpy(info.hubCode, block + kVrkDeviceHubCodeAt, kVrkDeviceCodeSize);
    info.deviceIndex = block[kVrkDeviceIndexAt];
    info.deviceType = block[kVrkDeviceTypeAt];
    return info;
}

std::vector<uint8_t> EncodeVrkFileHeader(const std::vector<VrkDeviceInfo>& devices,
                                         uint32_t frameDurationMs)
{
    // Zero-filled, so every byte not written below is zero.
    std::vector<uint8_t> out(kVrkFileHeaderSize + kVrkDeviceInfoSize * devices.size(), 0);
    std::memcpy(out.data(), kQuendSignature, std::strlen(kQuendSignature));
    // Always writes version bytes 1, 1, which RecogniseVrkVersion reads as V11.
    out[kVrkVersionAt] = 1;
    out[kVrkVersionAt + 1] = 1;
    WriteLe32(out.data() + kVrkMagicAt, kVrkMagic);
    WriteLe32(out.data() + kVrkFrameDurationAt, frameDurationMs);
    // The count is cast to one byte, so it holds the list size modulo 256.
    out[kVrkDeviceCountAt] = static_cast<uint8_t>(devices.size());
    uint8_t* block = out.data() + kVrkFileHeaderSize;
    for (const VrkDeviceInfo& info : devices) {
        EncodeVrkDeviceInfo(info, block);
        block += kVrkDeviceInfoSize;
    }
    return out;
}

// Writes the three 64-bit fields of the 1.1 layout; the 1.0 packet count is not written here.
void EncodeVrkFrameHeader(const VrkFrameHeader& header, uint8_t* out)
{
    WriteLe64(out + kVrkFrameCurrentAt, static_cast<uint64_t>(header.currentOffset));
    WriteLe64(out + kVrkFrameNextAt, static_cast<uint64_t>(header.nextOffset));
    WriteLe64(out + kVrkFrameIndexAt, static_cast<uint64_t>(header.frameIndex));
}

// A 1.1 header carries a frame index where a 1.0 header carries a packet count. The field that is
// not read keeps its default.
VrkFrameHeader DecodeVrkFrameHeader(const uint8_t* header, VrkLayout layout)
{
    VrkFrameHeader h;
    h.currentOffset = static_cast<int64_t>(ReadLe64(header + kVrkFrameCurrentAt));
    h.nextOffset = static_cast<int64_t>(ReadLe64(header + kVrkFrameNextAt));
    if (layout == VrkLayout::V11) {
        h.frameIndex = static_cast<int64_t>(ReadLe64(header + kVrkFrameIndexAt));
    } else {
        h.packetCount = ReadLe32(header + kVrk10PacketCountAt);
    }
    return h;
}

// Accepts a header only if it names readAt as its own offset and points to a next frame that lies
// past this header, within the file and within kVrkMaxFrameLength. With readAt 100, a header size
// of 32, next 500 and file size 1000, the frame length is 400. A frame ending exactly at fileSize
// is accepted.
std::optional<VrkFrameIndexEntry> CheckVrkFrameHeader(const uint8_t* header, VrkLayout layout,
                                                      int64_t readAt, int64_t fileSize)
{
    const VrkFrameHeader h = DecodeVrkFrameHeader(header, layout);
    const int64_t headerSize = static_cast<int64_t>(VrkFrameHeaderSize(layout));
    // readAt lies within the file before anything is added to it, and the next offset is known
    // to lie behind the current one before they are subtracted, so no field overflows.
    if (readAt < 0 || readAt > fileSize || h.currentOffset != readAt || h.nextOffset > fileSize ||
        h.nextOffset < readAt + headerSize || h.nextOffset - readAt > kVrkMaxFrameLength) {
        return std::nullopt;
    }
    VrkFrameIndexEntry entry;
    entry.frameOffset = h.currentOffset;
    entry.frameLength = h.nextOffset - h.currentOffset;
    entry.packetCount = h.packetCount;
    return entry;
}

// Reads frame after frame until the next offset lands exactly on fileSize. A header cut short or a
// failed read gives ShortHeader, a header that fails the checks gives Damaged, and false from
// onFrame gives Stopped.
VrkWalkEnd WalkVrkFrames(const VrkReadAt& readAt, int64_t firstFrameOffset, int64_t fileSize,
                         VrkLayout layout,
                         const std::function<bool(const VrkFrameIndexEntry&)>& onFrame)
{
    const size_t headerSize = VrkFrameHeaderSize(layout);
    // Sized for the 1.0 header; headerSize bytes of it are filled on each read, so headerSize must
    // not exceed it.
    uint8_t header[kVrk10FrameHeaderSize];
    int64_t at = firstFrameOffset;
    // Starting at fileSize reads nothing and reports EndOfFile.
    while (at != fileSize) {
        if (at < 0 || at > fileSize || readAt(at, header, headerSize) != headerSize) {
            return VrkWalkEnd::ShortHeader;
        }
        const std::optional<VrkFrameIndexEntry> entry =
            CheckVrkFrameHeader(header, layout, at, fileSize);
        if (!entry) {
            return VrkWalkEnd::Damaged;
        }
        if (!onFrame(*entry)) {
            return VrkWalkEnd::Stopped;
        }
        at = entry->frameOffset + entry->frameLength;
    }
    return VrkWalkEnd::EndOfFile;
}

// Keeps the file's indices when the first n blocks use each of 0..n-1 exactly once, in any order.
// Otherwise it renumbers block i to i and maps each file index to the first block that used it.
// Indices 2,0,1 stay as they are; indices 5,0 become 0,1, with file index 5 mapping to 0 and file
// index 0 to 1. Only the first kVrkNoDevice blocks are considered.
VrkIndexMap MakeDenseVrkIndices(std::vector<VrkDeviceInfo>& devices)
{
    VrkIndexMap map;
    std::memset(map.fileIndex, kVrkNoDevice, sizeof map.fileIndex);
    const size_t n = std::min<size_t>(devices.size(), kVrkNoDevice);
    bool dense = true;
    for (size_t i = 0; i < n && dense; ++i) {
        const uint8_t index = devices[i].deviceIndex;
        dense = index < n && map.fileIndex[index] == kVrkNoDevice;
        map.fileIndex[index] = index;
    }
    if (dense) {
        return map;
    }
    // Starts again from an empty map so that entries written by the first pass do not remain.
    std::memset(map.fileIndex, kVrkNoDevice, sizeof map.fileIndex);
    for (size_t i = 0; i < n; ++i) {
        // A second block with the same index keeps its place but receives no records.
        uint8_t& slot = map.fileIndex[devices[i].deviceIndex];
        if (slot == kVrkNoDevice) {
            slot = static_cast<uint8_t>(i);
        }
        devices[i].deviceIndex = static_cast<uint8_t>(i);
    }
    return map;
}

// Compacts kept records to the front in place. Each record's size comes from its data type. An
// unmapped index drops the record and counts it; a mapped one is moved down and given its new
// index. The loop stops at a type of size 0 or a record running past the end, and the bytes from
// there on count as damaged. For example, 100 bytes holding two 40-byte records leave 20 damaged
// bytes.
VrkPayloadFilter FilterVrkPayload(uint8_t* payload, size_t size, const VrkIndexMap& map)
{
    VrkPayloadFilter result;
    size_t at = 0;
    size_t kept = 0;
    while (size - at >= kVrkRecordHeaderSize) {
        const size_t recordSize = VrkRecordSize(payload[at + kVrkRecordDataTypeAt]);
        if (recordSize == 0 || recordSize > size - at) {
            break;
        }
        const uint8_t fileIndex = map.fileIndex[payload[at + kVrkRecordIndexAt]];
        if (fileIndex == kVrkNoDevice) {
            ++result.droppedRecords;
        } else {
            if (kept != at) {
                // memmove is used because a record moved down by less than its own size overlaps
                // its old place.
                std::memmove(payload + kept, payload + at, recordSize);
            }
            payload[kept + kVrkRecordIndexAt] = fileIndex;
            kept += recordSize;
        }
        at += recordSize;
    }
    result.length = kept;
    result.damagedBytes = size - at;
    return result;
}
