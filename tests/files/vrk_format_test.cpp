/*
 * Checks the VRK file codec against byte layouts typed by hand with GoldenBytes: the file header
 * with its 59-byte device blocks, the shorter 1.0 blocks, 24-byte frame headers, and version
 * recognition from the first 24 bytes. WalkVrkFrames is driven through Walk, which serves reads
 * from an in-memory file, so each damaged or truncated layout can be checked for how many frames
 * it yields and why the walk stopped. Packet records inside one frame are walked by data type. The
 * last two tests renumber device indices into a dense range and filter payload records through the
 * resulting map.
 */
#include "files/vrk_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "golden_bytes.h"

namespace {

// Builds the same device that TypeDeviceBlock types by hand, so encoding it must give the same
// bytes; the pose values here match the floats there. At most 15 characters of each code are
// copied, one short of the 16 bytes each code takes in a block.
VrkDeviceInfo Device(const char* code, const char* hub, uint8_t index, uint8_t type)
{
    VrkDeviceInfo d;
    std::memcpy(d.lidarCode, code, std::min<size_t>(std::strlen(code), 15));
    std::memcpy(d.hubCode, hub, std::min<size_t>(std::strlen(hub), 15));
    d.deviceIndex = index;
    d.deviceType = type;
    d.extrinsicEnable = 1;
    d.pose = {1.5f, -2.0f, 90.0f, 0.25f, -0.5f, 3.0f};
    return d;
}

// A 1.1 device block typed by hand: codes, index, type, flag, then the pose floats.
void TypeDeviceBlock(GoldenBytes& b, const char* code, const char* hub, uint8_t index, uint8_t type)
{
    // Sixteen plus sixteen text bytes, three single bytes and six 4-byte floats make 59 bytes per
    // block, the figure the header test uses.
    b.Text(code, 16)    // sensor code
        .Text(hub, 16)  // hub code
        .U8(index)      // device index
        .U8(type)       // device type
        .U8(1)          // extrinsic flag
        .F32(1.5f)      // roll
        .F32(-2.0f)     // pitch
        .F32(90.0f)     // yaw
        .F32(0.25f)     // x
        .F32(-0.5f)     // y
        .F32(3.0f);     // z
}

// Walks the frames of an in-memory file from offset first and returns every entry handed to the
// callback, with the reason the walk stopped in *end. A negative fileSize means the vector's own
// length; a larger one lets a test claim a big file without holding its bytes.
std::vector<VrkFrameIndexEntry> Walk(const std::vector<uint8_t>& file, int64_t first,
                                     VrkLayout layout, VrkWalkEnd* end, int64_t fileSize = -1)
{
    std::vector<VrkFrameIndexEntry> entries;
    // An offset before the start, or at or past the end, yields 0 bytes, and a read running past
    // the end yields only the bytes that exist, so a cut file shows up as a short read.
    const VrkReadAt readAt = [&](int64_t offset, uint8_t* out, size_t size) -> size_t {
        if (offset < 0 || static_cast<uint64_t>(offset) >= file.size()) {
            return 0;
        }
        const size_t n = std::min(size, file.size() - static_cast<size_t>(offset));
        std::memcpy(out, file.data() + offset, n);
        return n;
    };
    *end = WalkVrkFrames(readAt, first, fileSize < 0 ? static_cast<int64_t>(file.size()) : fileSize,
                         layout, [&](const VrkFrameIndexEntry& e) {
                             entries.push_back(e);
                             // Returning true for every frame lets the walk run until its own end
                             // condition.
                             return true;
                         });
    return entries;
}

}  // namespace

TEST(VrkFormat, FileHeaderOfTwoDevicesMatchesTheLayout)
{
    GoldenBytes want;
    // The fixed part is 16 signature bytes, four version bytes, the 4-byte magic, the 4-byte frame
    // duration and the device count, which gives 29 bytes before the first device block.
    want.Text("quend_tech", 16)  // signature
        .U8(1)                   // version major
        .U8(1)                   // version minor
        .U8(0)                   // patch
        .U8(0)                   // build
        .U8(0x67)                // magic, little-endian
        .U8(0xA7)
        .U8(0x0E)
        .U8(0xAC)
        .U32(50)  // frame duration
        .U8(2);   // device count
    TypeDeviceBlock(want, "0TFDFG700601881", "", 0, 6);
    TypeDeviceBlock(want, "3GGDJ6K00100101", "HUB000000000001", 1, 1);
    ASSERT_EQ(want.Size(), 147u);  // 29 + 2 x 59

    const std::vector<VrkDeviceInfo> devices = {Device("0TFDFG700601881", "", 0, 6),
                                                Device("3GGDJ6K00100101", "HUB000000000001", 1, 1)};
    // EncodeVrkFileHeader takes the devices and the frame duration and must produce exactly these
    // bytes, with blocks in the vector's order.
    EXPECT_EQ(EncodeVrkFileHeader(devices, 50), want.Bytes());

    // The second block starts at 29 + 59 = 88. Decoding it must give back the codes, index, type,
    // flag and pose that were encoded.
    const VrkDeviceInfo back = DecodeVrkDeviceInfo(want.Bytes().data() + 29 + 59);
    EXPECT_STREQ(back.lidarCode, "3GGDJ6K00100101");
    EXPECT_STREQ(back.hubCode, "HUB000000000001");
    EXPECT_EQ(back.deviceIndex, 1);
    EXPECT_EQ(back.deviceType, 1);
    EXPECT_EQ(back.extrinsicEnable, 1);
    EXPECT_EQ(back.pose, devices[1].pose);
}

TEST(VrkFormat, VersionOneZeroBlockKeepsCodesAndDropsThePose)
{
    GoldenBytes block;
    // A 1.0 block is 16 + 16 + 1 + 1 bytes of codes, index and type, followed by 24 bytes and no
    // extrinsic flag. Those bytes are filled with 0x7F so that any reading of them as a pose would
    // show.
    block.Text("1PQDH5B00100041", 16).Text("", 16).U8(26).U8(2).Fill(0x7F, 24);
    ASSERT_EQ(block.Size(), 58u);
    const VrkDeviceInfo d = DecodeVrk10DeviceBlock(block.Bytes().data());
    EXPECT_STREQ(d.lidarCode, "1PQDH5B00100041");
    EXPECT_EQ(d.deviceIndex, 26);
    EXPECT_EQ(d.deviceType, 2);
    // Decoding gives a cleared flag and a zero pose whatever the trailing 24 bytes hold.
    EXPECT_EQ(d.extrinsicEnable, 0);
    EXPECT_EQ(d.pose, ExtrinsicPose{});
}

TEST(VrkFormat, FrameHeaderMatchesTheLayout)
{
    GoldenBytes want;
    // A frame header is three 8-byte fields, 24 bytes in all. 214 is the frame at 147 plus its 24
    // header bytes plus one 43-byte IMU record.
    want.I64(147)            // current offset
        .I64(147 + 24 + 43)  // next offset
        .I64(7);             // frame index
    uint8_t out[24];
    EncodeVrkFrameHeader({147, 214, 7, 0}, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 24), want.Bytes());
}

TEST(VrkFormat, RecognisesVersionsBySignatureAndVersionBytes)
{
    struct Case {
        const char* why;
        std::vector<uint8_t> head;
        VrkFileVersion want;
    };
    const auto quend = [](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        // Builds a 24-byte head: the 16-byte signature, the four version bytes a.b.c.d, then four
        // zero bytes.
        return GoldenBytes().Text("quend_tech", 16).U8(a).U8(b).U8(c).U8(d).U32(0).Bytes();
    };
    std::vector<uint8_t> noZero(24, 'q');
    // Only 9 bytes: the 8-character signature padded to 9, fewer than the 24 bytes the recogniser
    // looks at.
    std::vector<uint8_t> tuvShort = GoldenBytes().Text("tuv_V1.0", 9).Bytes();
    const Case cases[] = {
        {"1.1.0.0 is version 1.1", quend(1, 1, 0, 0), VrkFileVersion::V11},
        {"1.0.0.0 is version 1.0", quend(1, 0, 0, 0), VrkFileVersion::V10},
        {"1.2.0.0 is not 1.1", quend(1, 2, 0, 0), VrkFileVersion::Unknown},
        {"a build byte makes it unknown", quend(1, 1, 0, 1), VrkFileVersion::Unknown},
        {"tuv signature is 1.0 whatever follows", GoldenBytes().Text("tuv_V1.0", 24).Bytes(),
         VrkFileVersion::V10},
        {"a short file counts missing bytes as zero", tuvShort, VrkFileVersion::V10},
        {"no zero byte in 24 bytes", noZero, VrkFileVersion::Unknown},
        {"signature compared case-sensitively",
         GoldenBytes().Text("Quend_tech", 16).U8(1).U8(1).U8(0).U8(0).Bytes(),
         VrkFileVersion::Unknown},
        {"signature followed by more text",
         GoldenBytes().Text("quend_tech2", 16).U8(1).U8(1).U8(0).U8(0).Bytes(),
         VrkFileVersion::Unknown},
        {"empty file", {}, VrkFileVersion::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each head is passed with its true length, so the short and empty cases check how the
        // recogniser treats bytes it was not given.
        EXPECT_EQ(RecogniseVrkVersion(c.head.data(), c.head.size()), c.want);
    }
    // The 9-byte head is accepted as that signature. A head with the other signature is rejected
    // even though it is also version 1.0.
    EXPECT_TRUE(IsVrkTuvSignature(tuvShort.data(), tuvShort.size()));
    const std::vector<uint8_t> q = quend(1, 0, 0, 0);
    EXPECT_FALSE(IsVrkTuvSignature(q.data(), q.size()));
}

TEST(VrkFormat, FrameWalkFollowsNextOffsetsAndStopsAtDamage)
{
    // 29 header bytes stand in front; frames start at 29.
    const int64_t f0 = 29;
    // f1 = 29 + 24 + 43 = 96, f2 = 96 + 24 = 120, and end = 120 + 24 + 43 = 187, which is the
    // length of the well-formed file.
    const int64_t f1 = f0 + 24 + 43;  // one IMU record
    const int64_t f2 = f1 + 24;       // empty payload
    const int64_t end = f2 + 24 + 43;
    // Lays out three frames after 29 zero bytes. The arguments set frame 1's next offset, frame
    // 1's own current-offset field and frame 2's next offset, which are the fields the damage
    // cases bend. Frame 0 carries one IMU record, frame 1 none, frame 2 one.
    const auto frames = [&](int64_t n1Next, int64_t c1, int64_t n2Next) {
        GoldenBytes b;
        b.Fill(0, 29);
        b.I64(f0).I64(f1).I64(0).Append(ImuRecord(0, 1));
        b.I64(c1).I64(n1Next).I64(1);
        b.I64(f2).I64(n2Next).I64(2).Append(ImuRecord(0, 2));
        return b.Bytes();
    };
    struct Case {
        const char* why;
        std::vector<uint8_t> file;
        size_t wantFrames;
        VrkWalkEnd wantEnd;
    };
    // Cutting 10 bytes leaves a 177-byte file while frame 2 still claims to end at 187, so its
    // next offset lies beyond the file.
    std::vector<uint8_t> cut = frames(f2, f1, end);
    cut.resize(cut.size() - 10);  // the last frame's payload cut short
    std::vector<uint8_t> cutHeader = frames(f2, f1, end);
    cutHeader.resize(f2 + 10);  // the last frame's header cut short
    // A bad frame is not counted, but the frames before it still are. In the one-frame cases frame
    // 0 is taken and frame 1 is refused, including the extreme INT64_MIN and INT64_MAX next
    // offsets.
    const Case cases[] = {
        {"well-formed, the empty frame and the last frame included", frames(f2, f1, end), 3,
         VrkWalkEnd::EndOfFile},
        {"last frame cut short is not taken", cut, 2, VrkWalkEnd::Damaged},
        {"last header cut short", cutHeader, 2, VrkWalkEnd::ShortHeader},
        {"next offset equal to its own current offset", frames(f1, f1, end), 1,
         VrkWalkEnd::Damaged},
        {"next offset pointing back to an earlier frame", frames(f0, f1, end), 1,
         VrkWalkEnd::Damaged},
        {"current offset field not where the header lies", frames(f2, f0, end), 1,
         VrkWalkEnd::Damaged},
        {"negative current offset", frames(f2, -24, end), 1, VrkWalkEnd::Damaged},
        {"negative next offset", frames(INT64_MIN, f1, end), 1, VrkWalkEnd::Damaged},
        {"next offset beyond the file", frames(INT64_MAX, f1, end), 1, VrkWalkEnd::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        VrkWalkEnd walkEnd;
        const auto entries = Walk(c.file, f0, VrkLayout::V11, &walkEnd);
        EXPECT_EQ(entries.size(), c.wantFrames);
        EXPECT_EQ(walkEnd, c.wantEnd);
    }

    VrkWalkEnd walkEnd;
    // Frame lengths are next minus current offset: 96 - 29 = 67, then 120 - 96 = 24 for the
    // header-only frame, then 187 - 120 = 67 for the last frame, which ends exactly at the file's
    // end.
    const auto entries = Walk(frames(f2, f1, end), f0, VrkLayout::V11, &walkEnd);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].frameOffset, f0);
    EXPECT_EQ(entries[0].frameLength, 67);
    EXPECT_EQ(entries[1].frameOffset, f1);
    EXPECT_EQ(entries[1].frameLength, 24);
    EXPECT_EQ(entries[2].frameOffset, f2);
    EXPECT_EQ(entries[2].frameLength, end - f2);
}

TEST(VrkFormat, FrameLongerThanTheCapIsDamageNotAnAllocation)
{
    // The cap is 64 << 20 = 67108864 bytes, header included, since a frame's length is its next
    // offset minus its current one.
    const int64_t cap = int64_t{64} << 20;
    const int64_t fileSize = int64_t{1} << 30;  // the walk reads headers only
    for (const int64_t length : {cap, cap + 1}) {
        SCOPED_TRACE(length);
        // One header at offset 0 whose next offset is the length under test. The claimed 1 GiB
        // file size keeps that offset inside the file.
        const std::vector<uint8_t> file = GoldenBytes().I64(0).I64(length).I64(0).Bytes();
        VrkWalkEnd walkEnd;
        const auto entries = Walk(file, 0, VrkLayout::V11, &walkEnd, fileSize);
        // A frame of exactly the cap is taken, and the walk then finds no header bytes at that
        // offset, hence ShortHeader. One byte more is refused before any entry is made, hence
        // Damaged.
        EXPECT_EQ(entries.size(), length == cap ? 1u : 0u);
        EXPECT_EQ(walkEnd, length == cap ? VrkWalkEnd::ShortHeader : VrkWalkEnd::Damaged);
    }
}

TEST(VrkFormat, VersionOneZeroFramesHaveThirtyTwoByteHeadersWithAPacketCount)
{
    // A 1.0 header is 32 bytes, so next offset 32 + 1319 = 1351 equals the file length and the
    // walk ends cleanly with the packet count read from offset 16.
    GoldenBytes b;
    b.I64(0)             // current offset
        .I64(32 + 1319)  // next offset
        .Fill(0xEE, 8)   // not read
        .U32(1)          // packet count
        .Fill(0xEE, 4)   // not read
        .Append(CartesianRecord(3, 1000, -2000, 500, 9));
    VrkWalkEnd walkEnd;
    const auto entries = Walk(b.Bytes(), 0, VrkLayout::V10, &walkEnd);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(walkEnd, VrkWalkEnd::EndOfFile);
    EXPECT_EQ(entries[0].frameLength, 32 + 1319);
    EXPECT_EQ(entries[0].packetCount, 1u);

    // The 1000 zero bytes behind the record are fewer than a 1319-byte record, so the packet walk
    // stops after one record and returns 1. The record's first argument, 3, arrives as the
    // callback's index.
    std::vector<uint8_t> frame = b.Bytes();
    frame.insert(frame.end(), 1000, 0);  // not a whole block
    std::vector<uint8_t> indices;
    EXPECT_EQ(WalkVrkPacketRecords(frame.data(), frame.size(), VrkLayout::V10,
                                   [&](const uint8_t*, size_t size, uint8_t index) {
                                       EXPECT_EQ(size, 1319u);
                                       indices.push_back(index);
                                   }),
              1u);
    EXPECT_EQ(indices, std::vector<uint8_t>{3});
}

TEST(VrkFormat, PacketWalkFindsRecordsByDataTypeAndStopsAtTheFirstBadOne)
{
    struct Case {
        const char* why;
        std::vector<uint8_t> payload;
        std::vector<size_t> wantSizes;
    };
    const std::vector<uint8_t> imu = ImuRecord(1, 0xAB);
    const std::vector<uint8_t> cart = CartesianRecord(0, 1, 2, 3, 4);
    std::vector<uint8_t> type9 = ImuRecord(2, 0);
    // Byte 10 of a record holds its data type; 9 is a type the walk refuses.
    type9[10] = 9;
    // The Cartesian record one byte short, so it runs past the frame's end.
    std::vector<uint8_t> cut(cart.begin(), cart.end() - 1);
    const auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        GoldenBytes b;
        for (const auto& p : parts) {
            b.Append(p);
        }
        return b.Bytes();
    };
    const Case cases[] = {
        {"two records of different types", join({imu, cart}), {43, 1319}},
        {"data type 9 ends the walk", join({imu, type9, imu}), {43}},
        {"a record running past the frame ends the walk", join({imu, cut}), {43}},
        {"fewer than 19 bytes left are not a record",
         join({imu, std::vector<uint8_t>(18, 0)}),
         {43}},
        {"empty payload", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each payload sits behind a zeroed 24-byte frame header, where the 1.1 packet walk begins
        // reading records.
        std::vector<uint8_t> frame = GoldenBytes().I64(0).I64(0).I64(0).Append(c.payload).Bytes();
        std::vector<size_t> sizes;
        WalkVrkPacketRecords(frame.data(), frame.size(), VrkLayout::V11,
                             [&](const uint8_t*, size_t size, uint8_t) { sizes.push_back(size); });
        // Only records before the first bad one reach the callback. Anything after it is not
        // walked, even a good record, as in the type-9 case.
        EXPECT_EQ(sizes, c.wantSizes);
    }
}

TEST(VrkFormat, DeviceIndicesOfAFileAreDense)
{
    struct Case {
        const char* why;
        std::vector<uint8_t> given;
        std::vector<uint8_t> wantFile;
        std::vector<std::pair<uint8_t, uint8_t>> wantMap;  // given index -> file index
    };
    const Case cases[] = {
        {"already dense, in any order, keeps its indices",
         {1, 0, 2},
         {1, 0, 2},
         {{0, 0}, {1, 1}, {2, 2}, {3, kVrkNoDevice}}},
        {"a gap left by a device without a block is closed",
         {0, 2},
         {0, 1},
         {{0, 0}, {1, kVrkNoDevice}, {2, 1}}},
        {"indices of a foreign file are renumbered",
         {7, 26},
         {0, 1},
         {{7, 0}, {26, 1}, {0, kVrkNoDevice}}},
        {"a repeated index keeps its first block", {0, 0}, {0, 1}, {{0, 0}, {1, kVrkNoDevice}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<VrkDeviceInfo> devices;
        // Each given index becomes one device block, in the order listed.
        for (uint8_t index : c.given) {
            devices.push_back(Device("X", "", index, 1));
        }
        // MakeDenseVrkIndices renumbers the devices in place. It returns a map from each old index
        // to its new one, with kVrkNoDevice for indices no block had.
        const VrkIndexMap map = MakeDenseVrkIndices(devices);
        std::vector<uint8_t> file;
        for (const VrkDeviceInfo& d : devices) {
            file.push_back(d.deviceIndex);
        }
        EXPECT_EQ(file, c.wantFile);
        for (const auto& m : c.wantMap) {
            // In the repeated case both blocks had 0: the first keeps 0 and is what 0 maps to, and
            // the second becomes 1. Index 1 was never given, so it maps to no device.
            EXPECT_EQ(map.fileIndex[m.first], m.second) << int(m.first);
        }
    }
}

TEST(VrkFormat, PayloadFilterRenumbersDropsAndCutsTheDamagedTail)
{
    VrkIndexMap map;
    // Every old index starts unmapped; only 2 and 5 have blocks, and they become file indices 1
    // and 0.
    std::memset(map.fileIndex, kVrkNoDevice, sizeof map.fileIndex);
    map.fileIndex[2] = 1;
    map.fileIndex[5] = 0;
    std::vector<uint8_t> broken = ImuRecord(5, 0x33);
    broken[10] = 200;
    GoldenBytes payload;
    payload
        .Append(ImuRecord(5, 0x11))  // device 5 becomes 0
        .Append(ImuRecord(9, 0x22))  // no block: dropped
        .Append(ImuRecord(2, 0x33))  // device 2 becomes 1
        .Append(broken);             // undefined data type: cut with all behind it
    std::vector<uint8_t> bytes = payload.Bytes();
    // The buffer is rewritten in place, with kept records moved to the front and their index byte
    // renumbered. Here 2 x 43 = 86 bytes are kept. The device-9 record counts as dropped, and the
    // 43 bytes from the bad record onward count as damage.
    const VrkPayloadFilter kept = FilterVrkPayload(bytes.data(), bytes.size(), map);
    EXPECT_EQ(kept.length, 86u);
    EXPECT_EQ(kept.droppedRecords, 1u);
    EXPECT_EQ(kept.damagedBytes, 43u);
    bytes.resize(kept.length);
    EXPECT_EQ(bytes, GoldenBytes().Append(ImuRecord(0, 0x11)).Append(ImuRecord(1, 0x33)).Bytes());
}
