/*
 * Checks the VRK readers against files typed byte by byte with GoldenBytes rather than made by the
 * format's encoder. Each test writes its bytes into a temporary directory, sets the file name,
 * opens and parses, then reads back the device list, the frame index and single frames. Parse
 * reports its progress through MsgInitFilePercent: the tests take a last report of 101 as a
 * finished parse and a lone -1 as a rejected file. The cases cover the 1.1 layout, both 1.0
 * variants, cut headers and blocks, a file truncated after indexing, and a parse without an open
 * file.
 */
#include <memory>
#include <vector>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "files/VrkVer10File.h"
#include "files/VrkVer11File.h"
#include "golden_bytes.h"

namespace {

class VrkFileTest : public ::testing::Test {
protected:
    QString Write(const std::vector<uint8_t>& bytes, const char* name = "f.vrk")
    {
        // The file is flushed and closed when f leaves scope at the return, so the reader sees
        // every byte written.
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Opens and parses; the percent reports in order.
    std::vector<int> Parse(PointCloudFile& reader, const QString& path)
    {
        reader.SetFileName(path);
        EXPECT_TRUE(reader.OpenFile());
        // The spy must exist before Parse is called or its reports are lost; reading them right
        // after Parse returns takes Parse to emit them all before returning.
        QSignalSpy spy(&reader, &PointCloudFile::MsgInitFilePercent);
        reader.Parse();
        std::vector<int> reports;
        for (const QList<QVariant>& args : spy) {
            reports.push_back(args.at(0).toInt());
        }
        return reports;
    }

    QTemporaryDir m_dir;
};

// A 59-byte 1.1 device block: a 16-byte code, 16 zero bytes, the index, two bytes of 1, and six
// floats, of which the third is read back as yaw (45, checked in the first test).
void TypeBlock11(GoldenBytes& b, const char* code, uint8_t index)
{
    b.Text(code, 16).Text("", 16).U8(index).U8(1).U8(1).F32(0).F32(0).F32(45.0f).F32(1).F32(2).F32(
        3);
}

// A 1.1 file of two devices and three frames: two IMU records, then an empty frame, then a
// Cartesian record of device 1.
std::vector<uint8_t> File11()
{
    GoldenBytes b;
    // The 29-byte header: 16-byte text, the bytes 1,1,0,0 that the reader takes as version 1.1, a
    // 4-byte value, a frame duration of 50 and a device count of 2.
    b.Text("quend_tech", 16).U8(1).U8(1).U8(0).U8(0).U32(0xAC0EA767).U32(50).U8(2);
    TypeBlock11(b, "0TFDFG700601881", 0);
    TypeBlock11(b, "3GGDJ6K00100101", 1);
    // The first frame starts after the header and two blocks: 29 + 2 x 59 = 147.
    const int64_t f0 = 29 + 2 * 59;  // 147
    // A frame header holds three 64-bit values (this frame's offset, the next frame's offset, the
    // frame index), 24 bytes in all, so frame 1 starts at 147 + 24 + 2 x 43 = 257.
    const int64_t f1 = f0 + 24 + 2 * 43;
    // Frame 1 holds no records, so frame 2 starts at 257 + 24 = 281.
    const int64_t f2 = f1 + 24;
    // The last frame's next offset is the end of the file: 281 + 24 + 1319 = 1624.
    const int64_t end = f2 + 24 + 1319;
    b.I64(f0).I64(f1).I64(0).Append(ImuRecord(0, 0x10)).Append(ImuRecord(1, 0x20));
    b.I64(f1).I64(f2).I64(1);
    b.I64(f2).I64(end).I64(2).Append(CartesianRecord(1, 1000, 2000, -3000, 77));
    // Holds the offset arithmetic above to the bytes actually typed.
    EXPECT_EQ(b.Size(), static_cast<size_t>(end));
    return b.Bytes();
}

// A 1.0 frame: a 32-byte header whose next offset points just past one 1319-byte Cartesian record,
// with a packet count of 1 between zero fields.
void Type10Frame(GoldenBytes& b, int64_t at, uint8_t device)
{
    b.I64(at)
        .I64(at + 32 + 1319)
        .Fill(0, 8)
        .U32(1)
        .Fill(0, 4)
        .Append(CartesianRecord(device, 1, 2, 3, 4));
}

}  // namespace

TEST_F(VrkFileTest, VersionOneOneFileIsIndexedAndEveryFrameReadsWhole)
{
    const std::vector<uint8_t> bytes = File11();
    VrkVer11File reader;
    const std::vector<int> reports = Parse(reader, Write(bytes));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 101);
    // Every report but the last lies in 1..100 and rises strictly; 101 closes a successful parse.
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_GE(reports[i], 1);
        EXPECT_LE(reports[i], 100);
        if (i > 0) {
            EXPECT_GT(reports[i], reports[i - 1]);
        }
    }
    EXPECT_EQ(reader.GetVersion(), VrkFileVersion::V11);
    EXPECT_EQ(reader.GetFrameDuration(), 50);
    ASSERT_EQ(reader.GetDeviceList().size(), 2u);
    EXPECT_STREQ(reader.GetDeviceList()[1].lidarCode, "3GGDJ6K00100101");
    EXPECT_EQ(reader.GetDeviceList()[1].pose.yaw, 45.0f);
    EXPECT_EQ(reader.GetFirstFrameOffset(), 147);
    ASSERT_EQ(reader.GetFrameCount(), 3);

    QByteArray frame;
    ASSERT_EQ(reader.ReadFrame(2, &frame), 1);
    // The last frame runs to the end of the file, and the read includes its 24-byte header: 1624 -
    // 281 = 1343 bytes.
    EXPECT_EQ(frame.size(), static_cast<int>(bytes.size()) - reader.GetFrameEntry(2).frameOffset);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.end()),
              std::vector<uint8_t>(bytes.end() - frame.size(), bytes.end()));
    ASSERT_EQ(reader.ReadFrame(1, &frame), 1);
    // An empty frame reads as its header alone.
    EXPECT_EQ(frame.size(), 24);
    frame = "kept";
    // An index past the last frame fails with -1 and leaves the buffer as it was, unlike a damaged
    // frame, which empties it.
    EXPECT_EQ(reader.ReadFrame(3, &frame), -1);
    EXPECT_EQ(frame, QByteArray("kept"));
}

TEST_F(VrkFileTest, ShortReadOfAnIndexedFrameIsDamage)
{
    const std::vector<uint8_t> bytes = File11();
    VrkVer11File reader;
    const QString path = Write(bytes);
    Parse(reader, path);
    ASSERT_EQ(reader.GetFrameCount(), 3);
    // Cutting 100 bytes ends the file at 1524: inside frame 2 (281 to 1624), but after frames 0
    // and 1.
    QFile::resize(path, static_cast<qint64>(bytes.size()) - 100);
    QByteArray frame("x");
    EXPECT_EQ(reader.ReadFrame(2, &frame), -1);
    // A short read of an indexed frame empties the buffer, whereas an index out of range keeps it.
    EXPECT_TRUE(frame.isEmpty());
    EXPECT_EQ(reader.ReadFrame(0, &frame), 1);
}

TEST_F(VrkFileTest, HeadersAndDeviceBlocksDecideReadability)
{
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        int wantLast;
        int wantFrames;
        size_t wantDevices;
    };
    // One device whose block carries the given index, and one empty frame at 29 + 59 = 88 whose
    // next offset is 88 + 24 = 112.
    const auto withIndex = [](uint8_t index) {
        GoldenBytes b;
        b.Text("quend_tech", 16).U8(1).U8(1).U8(0).U8(0).U32(0).U32(50).U8(1);
        TypeBlock11(b, "A", index);
        b.I64(88).I64(112).I64(0);  // one empty frame
        return b.Bytes();
    };
    std::vector<uint8_t> cutBlock = withIndex(0);
    // The header plus 30 of the block's 59 bytes.
    cutBlock.resize(29 + 30);
    std::vector<uint8_t> noFrames = File11();
    // The 147 bytes of File11's header and both device blocks, with nothing after them.
    noFrames.resize(147);
    std::vector<uint8_t> cutHeader = File11();
    // 20 bytes end inside the 29-byte header.
    cutHeader.resize(20);
    const Case cases[] = {
        {"index 26 is accepted", withIndex(26), 101, 1, 1},
        {"index 27 makes the file unreadable", withIndex(27), -1, 0, 0},
        {"a device block cut short", cutBlock, -1, 0, 0},
        {"headers and blocks only: no frames", noFrames, 101, 0, 2},
        {"a file shorter than its headers reads as empty", cutHeader, 101, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        VrkVer11File reader;
        const std::vector<int> reports = Parse(reader, Write(c.bytes));
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), c.wantLast);
        // A rejected file gives exactly one report, -1, with no progress before it.
        if (c.wantLast == -1) {
            EXPECT_EQ(reports.size(), 1u);
            continue;
        }
        EXPECT_EQ(reader.GetFrameCount(), c.wantFrames);
        EXPECT_EQ(reader.GetDeviceList().size(), c.wantDevices);
    }
}

TEST_F(VrkFileTest, ParseOfAFileNotOpenReportsFailureOnly)
{
    VrkVer11File reader;
    QSignalSpy spy(&reader, &PointCloudFile::MsgInitFilePercent);
    // Parse without OpenFile reports -1 once and nothing else.
    reader.Parse();
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), -1);
}

TEST_F(VrkFileTest, VersionOneZeroQuendVariantStartsBehindItsDeviceBlocks)
{
    GoldenBytes b;
    b.Text("quend_tech", 16).U8(1).U8(0).U8(0).U8(0).Fill(0xEE, 4);  // bytes 20-23 not read
    b.U8(3);                                                         // device count
    for (uint8_t i = 0; i < 3; ++i) {
        // Each 58-byte 1.0 block holds two 16-byte codes, the index, the device type, and 24 bytes
        // of 0x55 that the reader does not take as a pose, as the checks below show.
        b.Text(i == 2 ? "LAST" : "DEV", 16).Text("HUB", 16).U8(i).U8(3).Fill(0x55, 24);
    }
    ASSERT_EQ(b.Size(), 199u);  // 25 + 3 x 58
    Type10Frame(b, 199, 2);
    // The second frame follows the first at 199 + 32 + 1319 = 1550.
    Type10Frame(b, 199 + 32 + 1319, 0);

    VrkVer10File reader;
    const std::vector<int> reports = Parse(reader, Write(b.Bytes()));
    EXPECT_EQ(reports.back(), 101);
    EXPECT_EQ(reader.GetFirstFrameOffset(), 199);
    // No field of this header holds a duration, so the 50 comes from the reader and not from bytes
    // 20-23.
    EXPECT_EQ(reader.GetFrameDuration(), 50);
    ASSERT_EQ(reader.GetDeviceList().size(), 3u);
    EXPECT_STREQ(reader.GetDeviceList()[2].lidarCode, "LAST");
    EXPECT_STREQ(reader.GetDeviceList()[2].hubCode, "HUB");
    EXPECT_EQ(reader.GetDeviceList()[2].extrinsicEnable, 0);
    // The 0x55 bytes give no extrinsics: the pose stays default-constructed.
    EXPECT_EQ(reader.GetDeviceList()[2].pose, ExtrinsicPose{});
    ASSERT_EQ(reader.GetFrameCount(), 2);
    EXPECT_EQ(reader.GetFrameEntry(1).packetCount, 1u);
    QByteArray frame;
    // Frame 1 was built for device 0, and its 32-byte 1.0 header comes before the record.
    ASSERT_EQ(reader.ReadFrame(1, &frame), 1);
    EXPECT_EQ(frame.size(), 32 + 1319);
    EXPECT_EQ(static_cast<uint8_t>(frame[32]), 0);  // the record's device index
}

TEST_F(VrkFileTest, VersionOneZeroTuvVariantStartsWhereItsHeaderSays)
{
    const auto tuv = [](uint32_t first, bool withFrame) {
        GoldenBytes b;
        // 16-byte text and the first-frame offset, then filler up to 44 bytes; the device count
        // follows at byte 44.
        b.Text("tuv_V1.0", 16).U32(first).Fill(0xEE, 24);  // the rest of 44 bytes not read
        b.U8(1);                                           // device count
        b.Text("T1", 16).Text("", 16).U8(0).U8(1).Fill(0, 24);
        b.Fill(0xCC, 10);  // a gap before the first frame
        if (withFrame) {
            // The frame sits at 45 + 58 + 10 = 113, the offset the first case writes into the
            // header.
            Type10Frame(b, 45 + 58 + 10, 0);
        }
        return b.Bytes();
    };
    {
        VrkVer10File reader;
        EXPECT_EQ(Parse(reader, Write(tuv(113, true), "a.vrk")).back(), 101);
        EXPECT_EQ(reader.GetFirstFrameOffset(), 113);
        EXPECT_EQ(reader.GetFrameCount(), 1);
        EXPECT_STREQ(reader.GetDeviceList()[0].lidarCode, "T1");
    }
    {
        SCOPED_TRACE("first frame past the end of the file");
        VrkVer10File reader;
        // An offset far past the end still parses, with no frames.
        EXPECT_EQ(Parse(reader, Write(tuv(100000, false), "b.vrk")).back(), 101);
        EXPECT_EQ(reader.GetFrameCount(), 0);
    }
    {
        SCOPED_TRACE("device count byte missing");
        VrkVer10File reader;
        std::vector<uint8_t> shortFile = tuv(113, false);
        // 44 bytes stop just before the device count byte.
        shortFile.resize(44);
        EXPECT_EQ(Parse(reader, Write(shortFile, "c.vrk")), std::vector<int>{-1});
    }
}
