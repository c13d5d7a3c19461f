/*
 * Drives the recorded-packet decoders: the free functions DecodeVrk11Records and
 * DecodeVrk10Records on hand-built batches, and the VrkVer11LidarComputer and
 * VrkVer10LidarComputer classes through their frame cycle. Records come from recorded_records.h,
 * which also supplies the value each return must decode to, so ExpectRecord can compare a decoded
 * PclPointDetail with it field by field. The decoder classes are driven in a fixed order:
 * WriteRawData, then MsgSetComputeStateHandle(false), then FinishFrame, and only after that are
 * points read back through the Append calls. FakeRecorder stands in for the recorder and captures
 * the packet bytes that each frame close hands over.
 */
#include <cstring>
#include <vector>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <gtest/gtest.h>

#include "core/ByteBuffer.h"
#include "core/ExtrinsicTransform.h"
#include "files/VrkVer10LidarComputer.h"
#include "files/VrkVer11LidarComputer.h"
#include "files/vrk_packet_decoding.h"
#include "points/FramePacketRecorder.h"
#include "recorded_records.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decode settings for the free-function tests. The device index defaults to 3 to match records
// built with MakeRecord(3, ...). The extrinsic pose is off, so world and local coordinates
// coincide. Colouring is by reflectivity, and the tag filter is left at its default.
PointDecodeSettings Settings(uint8_t deviceIndex = 3)
{
    PointDecodeSettings s;
    s.deviceIndex = deviceIndex;
    s.extrinsicEnabled = 0;
    s.colors.mode = static_cast<int32_t>(ColorCodingMode::Reflectivity);
    return s;
}

// Checks one decoded point against its expected return. The fixed header values are the ones
// RecordHeader writes. index must be the point's position across the whole batch, not its position
// within its record.
void ExpectRecord(const PclPointDetail& got, const ExpectedReturn& want, uint8_t deviceIndex,
                  uint32_t index)
{
    EXPECT_EQ(got.device_index, deviceIndex);
    EXPECT_EQ(got.version, 5);
    EXPECT_EQ(got.slot, 1);
    EXPECT_EQ(got.lidar_id, 2);
    EXPECT_EQ(got.error_code, 0x01020304u);
    EXPECT_EQ(got.timestamp_type, 1);
    EXPECT_EQ(got.data_type, want.dataType);
    uint64_t stamp = 0;
    // The timestamp is compared by copying its 8 bytes into an integer, which must equal the
    // 1234567 that RecordHeader wrote.
    std::memcpy(&stamp, got.timestamp, 8);
    EXPECT_EQ(stamp, 1234567u);
    EXPECT_FLOAT_EQ(got.local_x, want.localX);
    EXPECT_FLOAT_EQ(got.local_y, want.localY);
    EXPECT_FLOAT_EQ(got.local_z, want.localZ);
    EXPECT_FLOAT_EQ(got.x, want.localX);  // no pose
    EXPECT_EQ(got.reflectivity, want.reflectivity);
    EXPECT_EQ(got.tag, want.tag);
    EXPECT_EQ(got.ori_x, want.oriX);
    EXPECT_EQ(got.ori_y, want.oriY);
    EXPECT_EQ(got.ori_z, want.oriZ);
    EXPECT_EQ(got.ori_radius, want.radius);
    EXPECT_EQ(got.ori_theta, want.theta);
    EXPECT_EQ(got.ori_phi, want.phi);
    EXPECT_EQ(got.index, index);
    EXPECT_EQ(got.extrinsic_enabled, 0);
}

// Keeps what a decoder hands over at a frame close.
class FakeRecorder : public FramePacketRecorder {
public:
    void ClearFramePackets() override {}
    // Appends the handed-over bytes to bytes and then empties the buffer, so over several frame
    // closes bytes grows into the concatenation of every frame's packets.
    void AppendFramePackets(ByteBuffer* packets) override
    {
        bytes.insert(bytes.end(), packets->Data(), packets->Data() + packets->GetLength());
        packets->Clear();
    }
    void SaveFrame() override {}
    void SetDeviceInfoList(const std::vector<VrkDeviceInfo>&) override {}
    void FinishRecording() override {}
    void SetLastFramePoints(const std::vector<PclPointDetail>&) override {}

    Bytes bytes;
};

}  // namespace

// Each of types 0 to 8 is decoded twice from one batch. Type 6 yields no returns, so its loop over
// frame.records runs zero times and the modulo by returns.size() is never reached with zero.
TEST(RecordedDecodingTest, EveryDataTypeDecodesToItsTypedValuesAndIsKept)
{
    for (uint8_t type = 0; type <= 8; ++type) {
        SCOPED_TRACE(static_cast<int>(type));
        const TypedRecord rec = MakeRecord(3, type);
        // Guards the builder itself: the record must have the recorded-file size for its type
        // before its decoding means anything.
        ASSERT_EQ(rec.bytes.size(), TypedRecordSize(type));
        PointFrameHalf frame;
        ByteBuffer packets;
        ColorRgb colour;
        // Two records back to back: the second one's indices follow the first one's.
        Bytes batch = rec.bytes;
        batch.insert(batch.end(), rec.bytes.begin(), rec.bytes.end());
        const RecordedBatchResult r =
            DecodeVrk11Records(batch.data(), batch.size(), Settings(), colour, frame, packets);
        EXPECT_EQ(r.records, 2u);
        EXPECT_EQ(r.unreadBytes, 0u);
        ASSERT_EQ(frame.records.size(), 2 * rec.returns.size());
        // The expected returns repeat for each copy (i % count) while the index keeps counting.
        // For type 0, with 100 returns, record 150 must match return 50 and carry index 150.
        for (size_t i = 0; i < frame.records.size(); ++i) {
            ExpectRecord(frame.records[i], rec.returns[i % rec.returns.size()], 3,
                         static_cast<uint32_t>(i));
        }
        // Every point passes a filter of 0.
        EXPECT_EQ(frame.cloud.size(), frame.records.size());
        // The packet buffer must hold the batch byte for byte, both records included, because
        // these types are kept unchanged.
        EXPECT_EQ(Bytes(packets.Data(), packets.Data() + packets.GetLength()), batch);
    }
}

// Each case builds first + middle, plus first again unless last is set. It then checks how many
// records the walk counted, how many points it produced and how many bytes it kept.
TEST(RecordedDecodingTest, WalkStopsAtAnUndefinedTypeOrACutRecord)
{
    // Each batch: a type 2 record, the case's record, then the type 2 record again.
    const Bytes first = MakeRecord(0, 2).bytes;
    const Bytes imu = MakeRecord(0, 6).bytes;
    Bytes type9 = imu;
    // Byte 10 is the data type: RecordHeader writes five single bytes, the 4-byte error code and
    // the timestamp-type byte before it. Setting it to 9 on an inertial record gives a value past
    // the defined 0 to 8.
    type9[10] = 9;
    Bytes cut = first;
    // One byte short of a full type 2 record, so the decoder cannot read it whole.
    cut.resize(cut.size() - 1);
    struct Case {
        const char* why;
        Bytes middle;
        bool last;  // the case's record ends the batch
        size_t records;
        size_t points;
        size_t keptBytes;
    };
    // Worked counts, with 96 points per type 2 record. The type 9 case stops after the first
    // record and leaves the trailing copy unread. The cut case keeps only the first record. The
    // inertial case counts all three records, but only the two type 2 records add points (2 × 96 =
    // 192).
    const Case kCases[] = {
        {"data type 9 ends the batch", type9, false, 1, 96, first.size()},
        {"a record cut short is neither kept nor decoded", cut, true, 1, 96, first.size()},
        {"an inertial record is kept without points", imu, false, 3, 192,
         2 * first.size() + imu.size()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        Bytes batch = first;
        batch.insert(batch.end(), c.middle.begin(), c.middle.end());
        if (!c.last) {
            batch.insert(batch.end(), first.begin(), first.end());
        }
        PointFrameHalf frame;
        ByteBuffer packets;
        ColorRgb colour;
        const RecordedBatchResult r =
            DecodeVrk11Records(batch.data(), batch.size(), Settings(), colour, frame, packets);
        EXPECT_EQ(r.records, c.records);
        EXPECT_EQ(frame.records.size(), c.points);
        EXPECT_EQ(packets.GetLength(), c.keptBytes);
    }
}

// Decodes one 96-point type 2 record under several tag filters. frame.records must keep all 96
// points, while frame.indices and the cloud hold only the shown ones.
TEST(RecordedDecodingTest, TagFilterHidesPointsButKeepsTheirRecords)
{
    // A type 2 record whose points carry tag k % 16.
    const TypedRecord rec = MakeRecord(0, 2);
    struct Case {
        const char* why;
        int filter;
        bool (*shown)(uint8_t tag);
    };
    // Field A is tag bits 0-1 and field B is bits 2-3. With tags k % 16: filter 1 hides tags 1, 5,
    // 9 and 13 (72 of 96 shown). Filter 3 leaves only tags 0, 4, 8 and 12 (24 shown). Filter 0x04
    // hides tags 4 to 7 (72 shown).
    const Case kCases[] = {
        {"filter 0 shows all", 0, [](uint8_t) { return true; }},
        {"1 in field A hides field A = 1", 1, [](uint8_t t) { return (t & 3) != 1 && true; }},
        {"3 in field A hides every non-zero field A", 3, [](uint8_t t) { return (t & 3) == 0; }},
        {"0x04 hides field B = 1, 0x03 does not", 0x04,
         [](uint8_t t) { return ((t >> 2) & 3) != 1; }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        PointDecodeSettings s = Settings();
        s.tagFilter = c.filter;
        PointFrameHalf frame;
        ByteBuffer packets;
        ColorRgb colour;
        DecodeVrk11Records(rec.bytes.data(), rec.bytes.size(), s, colour, frame, packets);
        ASSERT_EQ(frame.records.size(), 96u);
        std::vector<int32_t> want;
        // The expected indices come from the decoded tags, so this also requires every record to
        // keep its tag even when hidden.
        for (int32_t k = 0; k < 96; ++k) {
            if (c.shown(frame.records[static_cast<size_t>(k)].tag)) {
                want.push_back(k);
            }
        }
        // indices lists the record positions of the shown points in ascending order.
        EXPECT_EQ(frame.indices, want);
        EXPECT_EQ(frame.cloud.size(), want.size());
    }
}

// A version 1.0 record stores metres as floats. The decoder must report millimetres in the ori
// fields, leave the local coordinates at 0, mark the point as type 0 and re-emit the record in the
// type 0 layout.
TEST(RecordedDecodingTest, VersionOneZeroRecordKeepsMetresAndIsRewrittenAsTypeZero)
{
    GoldenBytes b;
    RecordHeader(b, 4, 0);
    // Point 0 carries values with a fractional millimetre so the conversion's rounding shows; the
    // other 99 points convert exactly.
    b.F32(1.2345f).F32(-1.2345f).F32(2.0f).U8(90);
    for (int k = 1; k < 100; ++k) {
        b.F32(0.5f).F32(0.25f).F32(-0.125f).U8(10);
    }
    Bytes record = b.Bytes();
    record[10] = 7;  // 1.0 records carry no meaningful data type
    // 19 header bytes plus 100 points of three floats and one byte (13 bytes each) give 1319, the
    // same size as a type 0 record.
    ASSERT_EQ(record.size(), 1319u);
    PointFrameHalf frame;
    ByteBuffer packets;
    ColorRgb colour;
    const RecordedBatchResult r =
        DecodeVrk10Records(record.data(), record.size(), Settings(4), colour, frame, packets);
    EXPECT_EQ(r.records, 1u);
    ASSERT_EQ(frame.records.size(), 100u);
    const PclPointDetail& p = frame.records[0];
    EXPECT_FLOAT_EQ(p.x, 1.2345f);
    EXPECT_FLOAT_EQ(p.y, -1.2345f);
    // Expects 1234 and -1234 for ±1.2345 m, so the half millimetre must be dropped rather than
    // rounded away from zero.
    EXPECT_EQ(p.ori_x, 1234);
    EXPECT_EQ(p.ori_y, -1234);
    EXPECT_EQ(p.ori_z, 2000);
    // local_x stays 0 for 1.0 records, while x carries the metres.
    EXPECT_EQ(p.local_x, 0.0f);
    EXPECT_EQ(p.data_type, 0);
    EXPECT_EQ(p.index, 0u);
    EXPECT_EQ(frame.indices.size(), 100u);

    // The kept packet is the record rewritten as type 0. The header is the same except that its
    // data type is 0 (the 7 written at byte 10 is not kept). Each coordinate becomes int32
    // millimetres, for example 0.5 m as 500 and -0.125 m as -125.
    GoldenBytes want;
    RecordHeader(want, 4, 0);
    want.I32(1234).I32(-1234).I32(2000).U8(90);
    for (int k = 1; k < 100; ++k) {
        want.I32(500).I32(250).I32(-125).U8(10);
    }
    EXPECT_EQ(Bytes(packets.Data(), packets.Data() + packets.GetLength()), want.Bytes());
}

// Runs the decoder class once with its second constructor argument true and once with it false.
// The pose shifts x by 1 m only when the argument is true, while local_x stays at the sensor's 1 m
// either way.
TEST(RecordedDecodingTest, PoseAppliesOnlyWithTheExtrinsicFlag)
{
    // One type 0 record whose points are all (1000, 0, 0) mm; pose x = 1 m.
    GoldenBytes b;
    RecordHeader(b, 0, 0);
    for (int k = 0; k < 100; ++k) {
        b.I32(1000).I32(0).I32(0).U8(50);
    }
    const Bytes record = b.Bytes();
    ExtrinsicPose pose;
    pose.x = 1.0f;
    for (const bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        VrkVer11LidarComputer decoder(0, flag);
        decoder.SetExtrinsic(pose);
        decoder.SetIntegralFrameCount(1);
        // WriteRawData must accept the whole 1319-byte record.
        ASSERT_EQ(decoder.WriteRawData(record.data(), static_cast<int>(record.size())), 1319);
        // Points reach window frame 0 only after MsgSetComputeStateHandle(false) and then
        // FinishFrame, the same order the other decoder-class tests use.
        decoder.MsgSetComputeStateHandle(false);
        decoder.FinishFrame(nullptr);
        std::vector<PclPointDetail> records;
        decoder.AppendWindowFramePoints(0, records);
        ASSERT_EQ(records.size(), 100u);
        EXPECT_FLOAT_EQ(records[0].x, flag ? 2.0f : 1.0f);
        EXPECT_FLOAT_EQ(records[0].local_x, 1.0f);
    }
}

// Five frames go through a window of four. The recorder gets every frame's bytes, window index 0
// holds frame 2 and index 3 holds frame 5, and the current points are frame 5's.
TEST(RecordedDecodingTest, WindowKeepsTheLastFramesOldestFirst)
{
    VrkVer11LidarComputer decoder(0, false);
    decoder.SetIntegralFrameCount(4);
    FakeRecorder recorder;
    Bytes written;
    for (int f = 1; f <= 5; ++f) {
        const Bytes rec = MakeRecord(0, 0, f * 100000).bytes;  // frame f: x starts at f00000+1000
        written.insert(written.end(), rec.begin(), rec.end());
        decoder.WriteRawData(rec.data(), static_cast<int>(rec.size()));
        decoder.MsgSetComputeStateHandle(false);
        decoder.FinishFrame(&recorder);
    }
    EXPECT_EQ(recorder.bytes, written);
    // Point 0 of frame f has x = 1000 + seed, with seed f × 100000. Window i holds frame i + 2, so
    // i = 0 expects 201000.
    for (int i = 0; i < 4; ++i) {
        std::vector<PclPointDetail> records;
        decoder.AppendWindowFrameDetails(i, records);
        ASSERT_EQ(records.size(), 100u);
        EXPECT_EQ(records[0].ori_x, (i + 2) * 100000 + 1000) << "window frame " << i;
    }
    std::vector<PclPointDetail> newest;
    decoder.AppendCurrentPoints(newest);
    ASSERT_FALSE(newest.empty());
    EXPECT_EQ(newest[0].ori_x, 5 * 100000 + 1000);

    // Hidden: nothing is handed out, but the packets still reach the recorder.
    decoder.SetDisplayEnabled(false);
    const Bytes rec = MakeRecord(0, 6).bytes;
    decoder.WriteRawData(rec.data(), static_cast<int>(rec.size()));
    decoder.MsgSetComputeStateHandle(false);
    decoder.FinishFrame(&recorder);
    std::vector<PclPointDetail> none;
    // After the shift, index 2 still holds frame 5's points, so its empty cloud shows that hiding
    // withholds filled frames too. Index 3 is the new inertial frame.
    decoder.AppendWindowFramePoints(3, none);
    pcl::PointCloud<pcl::PointXYZRGBA> cloud;
    decoder.AppendWindowFrameCloud(2, cloud);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(cloud.empty());
    // The inertial record's bytes still reach the recorder.
    EXPECT_EQ(recorder.bytes.size(), written.size() + rec.size());

    decoder.SetDisplayEnabled(true);
    // ClearFrames empties every window slot. This is checked after display is back on, so the
    // emptiness cannot come from hiding.
    decoder.ClearFrames();
    for (int i = 0; i < 4; ++i) {
        std::vector<PclPointDetail> records;
        decoder.AppendWindowFramePoints(i, records);
        EXPECT_TRUE(records.empty());
    }
}

// The same decoder runs two frames. With no window count set, AppendCurrentCloud still returns
// only the latest frame's 100 points, whose alpha is 255 when highlighted and 30 when not.
TEST(RecordedDecodingTest, HighlightOffDrawsPointsFaint)
{
    VrkVer11LidarComputer decoder(0, false);
    const Bytes rec = MakeRecord(0, 0).bytes;
    for (const bool highlight : {true, false}) {
        decoder.SetHighlighted(highlight);
        decoder.WriteRawData(rec.data(), static_cast<int>(rec.size()));
        decoder.MsgSetComputeStateHandle(false);
        decoder.FinishFrame(nullptr);
        pcl::PointCloud<pcl::PointXYZRGBA> cloud;
        decoder.AppendCurrentCloud(cloud);
        ASSERT_EQ(cloud.size(), 100u);
        EXPECT_EQ(cloud[0].a, highlight ? 255 : 30);
    }
}

// Writes 1000-byte blocks until WriteRawData stops returning a positive count. The ring accepts
// (kRingSize - 1) / 1000 whole blocks, and the first refused block counts as one dropped record.
TEST(RecordedDecodingTest, FullRingDropsTheRecordAndCountsIt)
{
    VrkVer10LidarComputer decoder(0);
    const Bytes block(1000, 0);
    int written = 0;
    while (decoder.WriteRawData(block.data(), static_cast<int>(block.size())) > 0) {
        ++written;
    }
    EXPECT_EQ(written, static_cast<int>((FileLidarComputer::kRingSize - 1) / block.size()));
    EXPECT_EQ(decoder.GetDroppedRecordCount(), 1u);
}
