/*
 * Decodes a batch of recorded packet records into one frame half (point records, display cloud and
 * indices) and appends each kept record to a packet buffer for re-recording. Both decoders walk
 * the batch in order and check Fits before decoding, so a full frame drops a record whole. They
 * report records kept, records dropped and the unread tail. Version 1.1 records go to the shared
 * packet decoder. Version 1.0 records are decoded here point by point and rewritten into a copy
 * with integer millimetres. colour is passed into every point so it carries across records and
 * batches.
 */
#include "files/vrk_packet_decoding.h"

#include <array>

#include "core/ByteBuffer.h"
#include "core/byte_io.h"
#include "files/vrk_format.h"

namespace {

constexpr size_t kVrk10PointsPerRecord = 100;
constexpr size_t kVrk10PointSize = 13;
// The points follow the same header bytes a 1.1 record has, so the header fields can be read at
// the usual packet offsets.
constexpr size_t kVrk10PointsAt = kVrkRecordHeaderSize;
static_assert(kVrk10PointsAt + kVrk10PointsPerRecord * kVrk10PointSize == kVrk10PacketRecordSize,
              "100 points of 13 bytes fill a 1.0 record");

// Millimetres of a position in metres, truncated toward zero in single precision; 0 for a value
// that has no int32 millimetre form (a damaged file's NaN or huge float).
int32_t TruncatedMm(float metres)
{
    const float mm = metres * 1000.0f;
    // Written as a negated range test so that NaN, for which every comparison is false, also
    // returns 0. In range, 1.2345 m gives 1234.5 mm and then 1234, and -0.0019 m gives -1.9 mm and
    // then -1.
    if (!(mm > -2147483648.0f && mm < 2147483648.0f)) {
        return 0;
    }
    return static_cast<int32_t>(mm);
}

// Both limits must hold after adding: a frame with room for 50 more point records cannot take a
// 1.0 record of 100 points, even when the packet buffer still has space.
bool Fits(const PointFrameHalf& frame, const ByteBuffer& packets, size_t records, size_t bytes)
{
    return frame.records.size() + records <= kRecordedFrameRecordLimit &&
           packets.GetLength() + bytes <= kRecordedFramePacketLimit;
}

}  // namespace

RecordedBatchResult DecodeVrk11Records(const uint8_t* data, size_t size,
                                       const PointDecodeSettings& settings, ColorRgb& colour,
                                       PointFrameHalf& frame, ByteBuffer& packets)
{
    RecordedBatchResult result;
    const PointDecodeTarget target{&frame.records, &frame.cloud, &frame.indices};
    size_t at = 0;
    // A tail shorter than a record header cannot give a data type, so it ends the walk and is
    // counted as unread.
    while (size - at >= kVrkRecordHeaderSize) {
        const uint8_t type = data[at + kVrkRecordDataTypeAt];
        const size_t recordSize = VrkRecordSize(type);
        if (recordSize == 0 || recordSize > size - at) {
            break;
        }
        const uint8_t* record = data + at;
        // The position moves on before the fit check, so a dropped record is skipped whole and the
        // walk continues with the next one.
        at += recordSize;
        // A record is counted as kept only when it fits the frame limits and Append returns 1;
        // otherwise nothing of it is decoded.
        if (!Fits(frame, packets, PointPacketReturnCount(type), recordSize) ||
            packets.Append(record, recordSize) != 1) {
            ++result.droppedRecords;
            continue;
        }
        // The index prefix is skipped, so the decoder sees the sensor's packet as received.
        DecodePointPacket(record + kRawRecordIndexSize, recordSize - kRawRecordIndexSize, settings,
                          colour, target);
        ++result.records;
    }
    result.unreadBytes = size - at;
    return result;
}

RecordedBatchResult DecodeVrk10Records(const uint8_t* data, size_t size,
                                       const PointDecodeSettings& settings, ColorRgb& colour,
                                       PointFrameHalf& frame, ByteBuffer& packets)
{
    RecordedBatchResult result;
    std::array<uint8_t, kVrk10PacketRecordSize> copy;
    size_t at = 0;
    // The step is always one record, even for a dropped one. A 3000-byte batch gives two records
    // (2638 bytes) and 362 unread bytes.
    for (; size - at >= kVrk10PacketRecordSize; at += kVrk10PacketRecordSize) {
        const uint8_t* record = data + at;
        if (!Fits(frame, packets, kVrk10PointsPerRecord, kVrk10PacketRecordSize)) {
            ++result.droppedRecords;
            continue;
        }
        std::copy(record, record + kVrkRecordHeaderSize, copy.begin());
        // The copy gets a Cartesian data type, so a 1.1 walk can size it by VrkRecordSize.
        copy[kVrkRecordDataTypeAt] = static_cast<uint8_t>(PointDataType::Cartesian);

        // One header is filled per record and copied into each of its 100 point records. The
        // device index and extrinsic flag come from settings, not from the record.
        PclPointDetail header;
        header.device_index = settings.deviceIndex;
        const uint8_t* packet = copy.data() + kRawRecordIndexSize;
        header.version = packet[kPacketVersionAt];
        header.slot = packet[kPacketSlotAt];
        header.lidar_id = packet[kPacketLidarIdAt];
        header.reserved = packet[kPacketReservedAt];
        header.error_code = ReadLe32(packet + kPacketErrorCodeAt);
        header.timestamp_type = packet[kPacketTimestampTypeAt];
        header.data_type = 0;
        for (size_t i = 0; i < kPacketTimestampSize; ++i) {
            header.timestamp[i] = packet[kPacketTimestampAt + i];
        }
        header.extrinsic_enabled = settings.extrinsicEnabled;

        for (size_t k = 0; k < kVrk10PointsPerRecord; ++k) {
            const uint8_t* point = record + kVrk10PointsAt + k * kVrk10PointSize;
            const Point3f p{ReadLeF32(point), ReadLeF32(point + 4), ReadLeF32(point + 8)};
            const uint8_t reflectivity = point[12];
            // emplace_back copies the shared header. The index just below is this record's
            // position, which links the display point to it.
            PclPointDetail& rec = frame.records.emplace_back(header);
            rec.x = p.x;
            rec.y = p.y;
            rec.z = p.z;
            rec.reflectivity = reflectivity;
            rec.ori_x = TruncatedMm(p.x);
            rec.ori_y = TruncatedMm(p.y);
            rec.ori_z = TruncatedMm(p.z);
            const int32_t index = static_cast<int32_t>(frame.records.size() - 1);
            AppendDisplayPoint(settings, p, reflectivity, 0, index, colour, frame.cloud,
                               frame.indices);
            // Each rewritten point keeps the 13-byte layout of three 32-bit values and
            // reflectivity, so the copy stays kVrk10PacketRecordSize long.
            uint8_t* out = copy.data() + kVrk10PointsAt + k * kVrk10PointSize;
            WriteLe32(out, static_cast<uint32_t>(rec.ori_x));
            WriteLe32(out + 4, static_cast<uint32_t>(rec.ori_y));
            WriteLe32(out + 8, static_cast<uint32_t>(rec.ori_z));
            out[12] = reflectivity;
        }
        if (packets.Append(copy.data(), copy.size()) != 1) {
            ++result.droppedRecords;
        }
        ++result.records;
    }
    result.unreadBytes = size - at;
    return result;
}
