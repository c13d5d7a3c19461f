/*
 * Finds the discovery frames of both protocol generations in one datagram and turns each into a
 * DiscoveredDevice. Scan does the shared search: from each start byte it reads the length field,
 * tests the candidate with the generation's accept function and builds a record with its build
 * function. The two public parsers supply those pieces and the type-byte mapping.
 */
#include "devices/broadcast_wire.h"

#include <cstring>

#include "core/byte_io.h"
#include "core/crc.h"

namespace {

// A frame's length is never below its fixed part, and both formats share it.
constexpr size_t kMinFrameLength = kSdkFrameOverhead;
static_assert(kV1FrameOverhead == kMinFrameLength, "one minimum for both generations");

// Returns size when value does not occur from from on, which Scan takes as the end.
size_t FindByte(const uint8_t* data, size_t size, size_t from, uint8_t value)
{
    while (from < size && data[from] != value) {
        ++from;
    }
    return from;
}

// The 16th byte of the code field is always taken as NUL, so a full field gives 15
// characters; the text ends at its first NUL.
void CopyCode(const uint8_t* frame, DiscoveredDevice& device)
{
    const uint8_t* field = frame + kBroadcastOffsetCode;
    // device.code starts all NUL, so bytes after the copied text stay NUL and the string is always
    // terminated.
    for (size_t i = 0; i < kBroadcastCodeMaxLength && field[i] != 0; ++i) {
        device.code[i] = static_cast<char>(field[i]);
    }
}

// The checks run in short-circuit order: the header CRC over the header, the CRC-32 over the whole
// claimed length, then the exact broadcast length, the command set and the command id.
bool AcceptSdk(const uint8_t* frame, size_t length)
{
    // The length is checked first, so no CRC ever runs over fewer bytes than a frame has.
    return length >= kMinFrameLength && VerifyCrc16(frame, kSdkHeaderSize, kSdkHeaderCrcInitial) &&
           VerifyCrc32(frame, length, kSdkFrameCrcInitial) && length == kSdkBroadcastLength &&
           frame[kSdkBroadcastOffsetCmdSet] == kSdkBroadcastCmdSet &&
           frame[kSdkBroadcastOffsetCmdId] == kSdkBroadcastCmdId;
}

bool AcceptV1(const uint8_t* frame, size_t length)
{
    // Same order for the first generation: the header CRC, the CRC-16 over the claimed length,
    // then exactly 32 bytes and set 0x32 / id 0x21.
    return length >= kMinFrameLength && VerifyV1Crc8(frame, kV1HeaderCrcCovered + 1) &&
           VerifyV1Crc16(frame, length) && length == kV1BroadcastLength &&
           frame[kV1OffsetCmdSet] == kV1BroadcastCmdSet &&
           frame[kV1OffsetCmdId] == kV1BroadcastCmdId;
}

template <typename LengthOf, typename Accept, typename Build>
std::vector<DiscoveredDevice> Scan(const uint8_t* data, size_t size, uint8_t startByte,
                                   LengthOf lengthOf, Accept accept, Build build)
{
    std::vector<DiscoveredDevice> devices;
    size_t pos = 0;
    for (;;) {
        const size_t start = FindByte(data, size, pos, startByte);
        // Fewer bytes than the fixed part remain, so no frame can start here.
        if (start >= size || size - start < kMinFrameLength) {
            return devices;
        }
        const uint8_t* frame = data + start;
        const size_t length = lengthOf(frame);
        // Each datagram carries whole frames: one that reaches past it takes the rest along.
        if (size - start < length) {
            return devices;
        }
        // A failed candidate may be a start byte inside other data, so the search moves on by one
        // byte, not by its length.
        if (!accept(frame, length)) {
            pos = start + 1;
            continue;
        }
        devices.push_back(build(frame));
        // E.g. a 68-byte datagram with SDK frames at 0 and 34: the first frame takes pos to 34 and
        // the second to 68, where FindByte returns 68 and the scan ends.
        pos = start + length;
    }
}

}  // namespace

DeviceModel SdkDeviceModel(uint8_t typeByte)
{
    switch (typeByte) {
        case 0:
            return {DeviceKind::kHub, DeviceType::kHub};
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
            // These bytes equal the DeviceType values of the sensor models, so the byte becomes
            // the type unchanged.
            return {DeviceKind::kSensor, typeByte};
        case 4:
            return {DeviceKind::kHub, DeviceType::kIvrel};
        default:
            return {DeviceKind::kUnknown, 0};
    }
}

DeviceModel V1DeviceModel(uint8_t typeByte)
{
    switch (typeByte) {
        case 0:
            return {DeviceKind::kSensor, DeviceType::kArkel};
        case 1:
            return {DeviceKind::kSensor, DeviceType::kFasta};
        case 4:
            return {DeviceKind::kSensor, DeviceType::kElmet};
        case 5:
            return {DeviceKind::kHub, DeviceType::kHub};
        case 6:
            return {DeviceKind::kHub, DeviceType::kIvrel};
        case 7:
            return {DeviceKind::kSensor, DeviceType::kHesta};
        case 8:
            return {DeviceKind::kSensor, DeviceType::kBrenno};
        case 9:
            return {DeviceKind::kSensor, DeviceType::kGorva};
        default:
            // Unlike the SDK mapping, an unknown first-generation byte still yields a sensor,
            // typed kUnknownV1.
            return {DeviceKind::kSensor, DeviceType::kUnknownV1};
    }
}

std::vector<DiscoveredDevice> ParseSdkBroadcasts(const uint8_t* data, size_t size,
                                                 uint32_t senderIp, uint16_t senderPort)
{
    // The SDK length is a little-endian 16-bit field, and the command port is the datagram's
    // source port.
    return Scan(
        data, size, kSdkStartByte,
        [](const uint8_t* frame) { return size_t{ReadLe16(frame + kSdkOffsetLength)}; }, AcceptSdk,
        [&](const uint8_t* frame) {
            DiscoveredDevice device;
            CopyCode(frame, device);
            device.ip = senderIp;
            device.port = senderPort;
            const DeviceModel model = SdkDeviceModel(frame[kBroadcastOffsetType]);
            device.kind = model.kind;
            device.type = model.type;
            device.protocol = DeviceProtocol::kSdk;
            return device;
        });
}

std::vector<DiscoveredDevice> ParseV1Broadcasts(const uint8_t* data, size_t size, uint32_t senderIp)
{
    return Scan(
        data, size, kV1StartByte,
        [](const uint8_t* frame) {
            // Only the bits under kV1LengthMask count as the length.
            return size_t{static_cast<uint16_t>(ReadLe16(frame + kV1OffsetLength) & kV1LengthMask)};
        },
        AcceptV1,
        [&](const uint8_t* frame) {
            DiscoveredDevice device;
            CopyCode(frame, device);
            device.ip = senderIp;
            // A first-generation device names its own command port inside the frame.
            device.port = ReadLe16(frame + kV1BroadcastOffsetPort);
            const DeviceModel model = V1DeviceModel(frame[kBroadcastOffsetType]);
            device.kind = model.kind;
            device.type = model.type;
            device.protocol = DeviceProtocol::kV1;
            return device;
        });
}
