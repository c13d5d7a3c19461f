#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/ExtrinsicTransform.h"
#include "core/byte_io.h"

// Point packets as the sensors stream them, one per UDP datagram, all fields little-endian.
// A packet has no length field: its data type fixes its length and point layout. A pull of a
// sensor's stream is whole datagrams back to back, found by reading each packet's data type.
//
// Everything here is the one place that knows the layouts and the unit rules; the live worker,
// the recorded-file decoders, the converter, the hub's stream splitter and the SDK point
// receiver read packets through it.

enum class PointDataType : uint8_t {
    Cartesian = 0,
    Spherical = 1,
    CartesianTagged = 2,
    SphericalTagged = 3,
    CartesianDual = 4,
    SphericalDual = 5,
    Imu = 6,
    CartesianTriple = 7,
    SphericalTriple = 8,
};

constexpr uint8_t kMaxPointDataType = 8;
constexpr size_t kPointDataTypeCount = kMaxPointDataType + 1;

constexpr size_t kPointPacketHeaderSize = 18;
constexpr size_t kPacketVersionAt = 0;
constexpr size_t kPacketSlotAt = 1;
constexpr size_t kPacketLidarIdAt = 2;
constexpr size_t kPacketReservedAt = 3;
constexpr size_t kPacketErrorCodeAt = 4;
constexpr size_t kPacketTimestampTypeAt = 8;
constexpr size_t kPacketDataTypeAt = 9;
constexpr size_t kPacketTimestampAt = 10;
constexpr size_t kPacketTimestampSize = 8;
static_assert(kPacketTimestampAt + kPacketTimestampSize == kPointPacketHeaderSize,
              "the timestamp closes the header");

// A raw record, the form in which a packet is kept for recording, is the worker's device index
// in one byte followed by the whole packet.
constexpr size_t kRawRecordIndexSize = 1;

struct PointPacketHeader {
    uint8_t version = 0;
    uint8_t slot = 0;
    uint8_t lidarId = 0;
    uint8_t reserved = 0;
    uint32_t errorCode = 0;
    uint8_t timestampType = 0;
    uint8_t dataType = 0;
    uint8_t timestamp[kPacketTimestampSize] = {};
};

// nullopt when fewer than the header's bytes are given. The data type is not checked.
inline std::optional<PointPacketHeader> ReadPointPacketHeader(const uint8_t* data, size_t size)
{
    if (size < kPointPacketHeaderSize) {
        return std::nullopt;
    }
    PointPacketHeader h;
    h.version = data[kPacketVersionAt];
    h.slot = data[kPacketSlotAt];
    h.lidarId = data[kPacketLidarIdAt];
    h.reserved = data[kPacketReservedAt];
    h.errorCode = ReadLe32(data + kPacketErrorCodeAt);
    h.timestampType = data[kPacketTimestampTypeAt];
    h.dataType = data[kPacketDataTypeAt];
    for (size_t i = 0; i < kPacketTimestampSize; ++i) {
        h.timestamp[i] = data[kPacketTimestampAt + i];
    }
    return h;
}

// One row per data type. Offsets of a point are from the point's first byte; offsets of a
// return are from the return's first byte. Cartesian returns hold x, y, z as int32 millimetres
// from valueAt; spherical returns hold the uint32 depth in millimetres at valueAt, and the point
// holds the two uint16 angles in hundredths of a degree, shared by its returns.
struct PointTypeLayout {
    uint16_t packetLength;
    uint8_t pointCount;
    uint8_t pointSize;
    uint8_t returnCount;  // 0: the packet carries no points to decode (IMU sample)
    bool spherical;
    bool tagged;  // without a tag byte every return behaves as tag 0
    uint8_t thetaAt;
    uint8_t phiAt;
    uint8_t firstReturnAt;
    uint8_t returnStride;
    uint8_t valueAt;
    uint8_t reflectivityAt;
    uint8_t tagAt;
};

// clang-format off
constexpr PointTypeLayout kPointTypeLayouts[kPointDataTypeCount] = {
    // length points size returns spherical tagged theta phi return stride value refl tag
    {1318, 100, 13, 1, false, false, 0, 0, 0, 13, 0, 12, 0},   // 0: x y z refl
    {918,  100,  9, 1, true,  false, 4, 6, 0,  9, 0,  8, 0},   // 1: depth theta phi refl
    {1362,  96, 14, 1, false, true,  0, 0, 0, 14, 0, 12, 13},  // 2: x y z refl tag
    {978,   96, 10, 1, true,  true,  4, 6, 0, 10, 0,  8, 9},   // 3: depth theta phi refl tag
    {1362,  48, 28, 2, false, true,  0, 0, 0, 14, 0, 12, 13},  // 4: 2 x (x y z refl tag)
    {786,   48, 16, 2, true,  true,  0, 2, 4,  6, 0,  4, 5},   // 5: theta phi 2 x (depth refl tag)
    {42,     1, 24, 0, false, false, 0, 0, 0,  0, 0,  0, 0},   // 6: IMU sample, not decoded
    {1278,  30, 42, 3, false, true,  0, 0, 0, 14, 0, 12, 13},  // 7: 3 x (x y z refl tag)
    {678,   30, 22, 3, true,  true,  0, 2, 4,  6, 0,  4, 5},   // 8: theta phi 3 x (depth refl tag)
};
// clang-format on

constexpr bool PointTypeLayoutsAddUp()
{
    for (const PointTypeLayout& l : kPointTypeLayouts) {
        if (l.packetLength != kPointPacketHeaderSize + size_t{l.pointCount} * l.pointSize) {
            return false;
        }
        if (l.returnCount == 0) {
            continue;
        }
        const size_t returnEnd = size_t{l.firstReturnAt} + size_t{l.returnCount} * l.returnStride;
        const size_t valueEnd = size_t{l.valueAt} + (l.spherical ? 4 : 12);
        if (returnEnd > l.pointSize || valueEnd > l.returnStride ||
            l.reflectivityAt >= l.returnStride || (l.tagged && l.tagAt >= l.returnStride)) {
            return false;
        }
        if (l.spherical && (l.thetaAt + 2u > l.pointSize || l.phiAt + 2u > l.pointSize)) {
            return false;
        }
    }
    return true;
}
static_assert(PointTypeLayoutsAddUp(), "every packet is its header plus its points");

// The packet length of a data type, 0 for a type that is not defined.
constexpr size_t PointPacketLength(uint8_t dataType)
{
    return dataType <= kMaxPointDataType ? kPointTypeLayouts[dataType].packetLength : 0;
}

// Returns each packet of a data type yields: points times returns per point.
constexpr size_t PointPacketReturnCount(uint8_t dataType)
{
    return dataType <= kMaxPointDataType ? size_t{kPointTypeLayouts[dataType].pointCount} *
                                               kPointTypeLayouts[dataType].returnCount
                                         : 0;
}

// Millimetres to metres: the value in single precision, divided by 1000 in double precision,
// rounded back to single precision. Recorded files and other tools hold points converted this
// way, so the steps stay as they are.
inline float MillimetresToMetres(int32_t mm)
{
    return static_cast<float>(static_cast<double>(static_cast<float>(mm)) / 1000.0);
}

inline float MillimetresToMetres(uint32_t mm)
{
    return static_cast<float>(static_cast<double>(static_cast<float>(mm)) / 1000.0);
}

// Hundredths of a degree to radians: degrees in double precision rounded to single, then
// degrees / 180 * pi in single precision with the transform's stored pi.
inline float HundredthsOfDegreeToRadians(uint16_t value)
{
    const float degrees = static_cast<float>(value / 100.0);
    return degrees / 180.0f * ExtrinsicTransform::kPi;
}

// The direction of a spherical point, computed once and shared by all of its returns.
struct SphericalDirection {
    float sinTheta;
    float cosTheta;
    float sinPhi;
    float cosPhi;
};

inline SphericalDirection DirectionOf(uint16_t theta, uint16_t phi)
{
    const float t = HundredthsOfDegreeToRadians(theta);
    const float p = HundredthsOfDegreeToRadians(phi);
    return {std::sin(t), std::cos(t), std::sin(p), std::cos(p)};
}

inline Point3f SphericalToCartesian(float radius, const SphericalDirection& d)
{
    const float s = d.sinTheta * radius;
    return {d.cosPhi * s, d.sinPhi * s, d.cosTheta * radius};
}

// One return as the packet gives it, with its position in metres in the sensor's own frame.
// Cartesian returns fill ori_x..z, spherical ones ori_radius, ori_theta and ori_phi; the others
// stay 0.
struct DecodedReturn {
    Point3f local;
    int32_t oriX = 0;
    int32_t oriY = 0;
    int32_t oriZ = 0;
    uint32_t oriRadius = 0;
    uint32_t oriTheta = 0;
    uint32_t oriPhi = 0;
    uint8_t reflectivity = 0;
    uint8_t tag = 0;
};

// Calls fn(const DecodedReturn&) for every return of a packet of data type Type, in packet order
// (returns of a point one after the other). The caller guarantees the packet's full length.
template <uint8_t Type, typename Fn>
inline void ForEachReturnOf(const uint8_t* packet, Fn&& fn)
{
    constexpr PointTypeLayout kLayout = kPointTypeLayouts[Type];
    const uint8_t* point = packet + kPointPacketHeaderSize;
    for (unsigned i = 0; i < kLayout.pointCount; ++i, point += kLayout.pointSize) {
        DecodedReturn r;
        SphericalDirection direction{};
        if constexpr (kLayout.spherical) {
            const uint16_t theta = ReadLe16(point + kLayout.thetaAt);
            const uint16_t phi = ReadLe16(point + kLayout.phiAt);
            r.oriTheta = theta;
            r.oriPhi = phi;
            direction = DirectionOf(theta, phi);
        }
        for (unsigned k = 0; k < kLayout.returnCount; ++k) {
            const uint8_t* ret = point + kLayout.firstReturnAt + k * kLayout.returnStride;
            if constexpr (kLayout.spherical) {
                const uint32_t depth = ReadLe32(ret + kLayout.valueAt);
                r.oriRadius = depth;
                r.local = SphericalToCartesian(MillimetresToMetres(depth), direction);
            } else {
                r.oriX = ReadLeI32(ret + kLayout.valueAt);
                r.oriY = ReadLeI32(ret + kLayout.valueAt + 4);
                r.oriZ = ReadLeI32(ret + kLayout.valueAt + 8);
                r.local = {MillimetresToMetres(r.oriX), MillimetresToMetres(r.oriY),
                           MillimetresToMetres(r.oriZ)};
            }
            r.reflectivity = ret[kLayout.reflectivityAt];
            if constexpr (kLayout.tagged) {
                r.tag = ret[kLayout.tagAt];
            }
            fn(r);
        }
    }
}

// Runtime form of ForEachReturnOf. Returns false, calling nothing, when the bytes are shorter
// than the packet's length or its data type is not defined; an IMU packet calls nothing.
template <typename Fn>
inline bool ForEachReturn(const uint8_t* packet, size_t size, Fn&& fn)
{
    if (size < kPointPacketHeaderSize) {
        return false;
    }
    const uint8_t type = packet[kPacketDataTypeAt];
    if (type > kMaxPointDataType || size < kPointTypeLayouts[type].packetLength) {
        return false;
    }
    switch (static_cast<PointDataType>(type)) {
        case PointDataType::Cartesian:
            ForEachReturnOf<0>(packet, fn);
            break;
        case PointDataType::Spherical:
            ForEachReturnOf<1>(packet, fn);
            break;
        case PointDataType::CartesianTagged:
            ForEachReturnOf<2>(packet, fn);
            break;
        case PointDataType::SphericalTagged:
            ForEachReturnOf<3>(packet, fn);
            break;
        case PointDataType::CartesianDual:
            ForEachReturnOf<4>(packet, fn);
            break;
        case PointDataType::SphericalDual:
            ForEachReturnOf<5>(packet, fn);
            break;
        case PointDataType::Imu:
            break;
        case PointDataType::CartesianTriple:
            ForEachReturnOf<7>(packet, fn);
            break;
        case PointDataType::SphericalTriple:
            ForEachReturnOf<8>(packet, fn);
            break;
    }
    return true;
}

// Walks a pull of whole packets from its start, calling fn(packet, length) for each. The walk
// ends at the first packet whose data type is not defined or that would run past size; nothing
// at or behind it is handed on. Returns the bytes walked.
template <typename Fn>
inline size_t WalkPointStream(const uint8_t* data, size_t size, Fn&& fn)
{
    size_t offset = 0;
    while (offset + kPointPacketHeaderSize <= size) {
        const size_t length = PointPacketLength(data[offset + kPacketDataTypeAt]);
        if (length == 0 || length > size - offset) {
            break;
        }
        fn(data + offset, length);
        offset += length;
    }
    return offset;
}

// The tag filter holds two thresholds, one per two-bit level of the tag (bits 0-1 and bits
// 2-3). A level passes when it is 0 or above its threshold; bits 4-7 are not looked at.
constexpr bool PassesTagFilter(uint8_t tag, int32_t filter)
{
    const int levelA = tag & 3;
    const int levelB = (tag >> 2) & 3;
    return (levelA == 0 || levelA > (filter & 3)) && (levelB == 0 || levelB > ((filter >> 2) & 3));
}
