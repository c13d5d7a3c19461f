/*
 * Turns one whole point packet into records and display points. The packet's data type picks a
 * layout fixed at compile time. Each return goes through the optional extrinsic transform, is
 * coloured and tag-filtered by AppendDisplayPoint, and is appended as a record that copies the
 * packet's header fields. The caller's colour carries over from return to return and from packet
 * to packet.
 */
#include "point_decoding.h"

#include "core/ExtrinsicTransform.h"
#include "points/point_packet.h"

namespace {

// Holds the header fields shared by every return of the packet; it is built once per packet, so
// each return only fills in its own positions and values.
PclPointDetail RecordTemplate(const uint8_t* packet, const PointDecodeSettings& settings)
{
    PclPointDetail t;
    t.device_index = settings.deviceIndex;
    t.version = packet[kPacketVersionAt];
    t.slot = packet[kPacketSlotAt];
    t.lidar_id = packet[kPacketLidarIdAt];
    t.reserved = packet[kPacketReservedAt];
    t.error_code = ReadLe32(packet + kPacketErrorCodeAt);
    t.timestamp_type = packet[kPacketTimestampTypeAt];
    t.data_type = packet[kPacketDataTypeAt];
    for (size_t i = 0; i < kPacketTimestampSize; ++i) {
        t.timestamp[i] = packet[kPacketTimestampAt + i];
    }
    t.extrinsic_enabled = settings.extrinsicEnabled;
    return t;
}

// Type is the data type as a template argument, so ForEachReturnOf reads its layout at compile
// time. The result is the number of records this packet added; records already in the vector are
// kept.
template <uint8_t Type>
size_t DecodeOf(const uint8_t* packet, const PointDecodeSettings& settings, ColorRgb& colour,
                const PointDecodeTarget& target)
{
    std::vector<PclPointDetail>& records = *target.records;
    DisplayCloud& cloud = *target.cloud;
    std::vector<int32_t>& indices = *target.indices;
    const size_t before = records.size();
    const PclPointDetail header = RecordTemplate(packet, settings);
    const ExtrinsicTransform* transform = settings.transform;
    // Kept as a local copy for the lambda and written back once the packet is done, so the next
    // packet continues from the last point's colour.
    ColorRgb rgb = colour;
    ForEachReturnOf<Type>(packet, [&](const DecodedReturn& r) {
        const Point3f p = transform != nullptr ? transform->Apply(r.local) : r.local;
        // The index is taken before emplace_back, so it equals the record's position in records.
        // For example, with 200 records already decoded, the first return here gets index 200, and
        // its display point names that record.
        const uint32_t index = static_cast<uint32_t>(records.size());
        AppendDisplayPoint(settings, p, r.reflectivity, r.tag, static_cast<int32_t>(index), rgb,
                           cloud, indices);
        PclPointDetail& rec = records.emplace_back(header);
        rec.x = p.x;
        rec.y = p.y;
        rec.z = p.z;
        rec.local_x = r.local.x;
        rec.local_y = r.local.y;
        rec.local_z = r.local.z;
        rec.reflectivity = r.reflectivity;
        rec.tag = r.tag;
        rec.ori_x = r.oriX;
        rec.ori_y = r.oriY;
        rec.ori_z = r.oriZ;
        rec.ori_radius = r.oriRadius;
        rec.ori_theta = r.oriTheta;
        rec.ori_phi = r.oriPhi;
        rec.index = index;
    });
    colour = rgb;
    return records.size() - before;
}

}  // namespace

size_t DecodePointPacket(const uint8_t* packet, size_t size, const PointDecodeSettings& settings,
                         ColorRgb& colour, const PointDecodeTarget& target)
{
    // The header must be present before the data type byte can be read.
    if (size < kPointPacketHeaderSize) {
        return 0;
    }
    const uint8_t type = packet[kPacketDataTypeAt];
    // An undefined type has length 0, so it passes this check and no case of the switch matches
    // it; the function then returns 0.
    if (size < PointPacketLength(type)) {
        return 0;
    }
    switch (static_cast<PointDataType>(type)) {
        case PointDataType::Cartesian:
            return DecodeOf<0>(packet, settings, colour, target);
        case PointDataType::Spherical:
            return DecodeOf<1>(packet, settings, colour, target);
        case PointDataType::CartesianTagged:
            return DecodeOf<2>(packet, settings, colour, target);
        case PointDataType::SphericalTagged:
            return DecodeOf<3>(packet, settings, colour, target);
        case PointDataType::CartesianDual:
            return DecodeOf<4>(packet, settings, colour, target);
        case PointDataType::SphericalDual:
            return DecodeOf<5>(packet, settings, colour, target);
        // IMU packets carry no points, so they add no records.
        case PointDataType::Imu:
            return 0;
        case PointDataType::CartesianTriple:
            return DecodeOf<7>(packet, settings, colour, target);
        case PointDataType::SphericalTriple:
            return DecodeOf<8>(packet, settings, colour, target);
    }
    return 0;
}
