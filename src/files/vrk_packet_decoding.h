#pragma once

#include <cstddef>
#include <cstdint>

#include "points/PointFrame.h"
#include "points/point_decoding.h"

class ByteBuffer;

// Turns a batch of recorded packet records (device index byte, then the sensor's packet) into
// point records and display points of one frame, and keeps each record for re-recording. The
// batch is what a recorded-device decoder took out of its ring: whole records back to back.
//
// A frame is bounded like a live one: it takes at most kRecordedFrameRecordLimit point records
// and kRecordedFramePacketLimit bytes of kept records; a record that does not fit is dropped
// whole, for the display and for the recording alike, and counted.

constexpr size_t kRecordedFrameRecordLimit = PointFrame::kReservedEntries;
constexpr uint64_t kRecordedFramePacketLimit = 2 * 1024 * 1024;

struct RecordedBatchResult {
    size_t records = 0;         // packet records decoded and kept
    size_t droppedRecords = 0;  // whole records dropped because the frame was full
    size_t unreadBytes = 0;     // the tail behind an undefined data type or a cut record
};

// Version 1.1: records found by their data type (record byte 10); the walk ends at an undefined
// data type or a record that runs past the batch. The inertial records are kept, not decoded.
// colour carries the colour from one point to the next for the modes that keep it.
RecordedBatchResult DecodeVrk11Records(const uint8_t* data, size_t size,
                                       const PointDecodeSettings& settings, ColorRgb& colour,
                                       PointFrameHalf& frame, ByteBuffer& packets);

// Version 1.0: whole 1319-byte records of 100 points (x, y, z floats in metres, reflectivity).
// Positions are taken as they stand, without a pose; the kept copy is the same record rewritten
// as a 1.1 record of data type 0 (millimetres truncated toward zero), so that a recording of a
// played 1.0 file is a 1.1 file that plays back the same points.
RecordedBatchResult DecodeVrk10Records(const uint8_t* data, size_t size,
                                       const PointDecodeSettings& settings, ColorRgb& colour,
                                       PointFrameHalf& frame, ByteBuffer& packets);
