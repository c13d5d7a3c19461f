/*
 * Drives TuvPlayer through whole playback sessions on files written to a temporary directory. Most
 * files are built with the format's own encoder from packet records made by MakeRecord; one is a
 * 1.0 file typed by hand. Each session runs in the same order: check the version, open, set the
 * window and speed, then index with InitFile and wait on its percent reports. Seeks then recompute
 * the window, play advances frames on the tasker's timer, and the tests read back points, clouds,
 * dropped counts and log warnings. One test records through a PclSaver and reads the result back
 * with VrkVer11File.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <gtest/gtest.h>

#include "core/ViewerCore.h"
#include "files/PclSaver.h"
#include "files/PlayTasker.h"
#include "files/TuvPlayer.h"
#include "files/VrkVer11File.h"
#include "files/vrk_format.h"
#include "recorded_records.h"
#include "TestCoreBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
// A frame's payload: packet records back to back.
using Payload = Bytes;

// Upper bound for each asynchronous wait: a condition that never holds fails the test after 20 s
// instead of hanging it.
constexpr int kWaitMs = 20000;

// A device entry of type 1 with the given index; strncpy copies at most 15 characters of the code.
VrkDeviceInfo Device(const char* code, uint8_t index, uint8_t extrinsic = 0)
{
    VrkDeviceInfo d;
    std::strncpy(d.lidarCode, code, 15);
    d.deviceIndex = index;
    d.deviceType = 1;
    d.extrinsicEnable = extrinsic;
    return d;
}

void Append(Bytes& to, const Bytes& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// A 1.1 file made with the format's encoder: the header, then one frame per payload.
Bytes File11(const std::vector<VrkDeviceInfo>& devices, const std::vector<Payload>& frames)
{
    // The 50 passed here matches the 50 ms interval that SpeedsSetTheirIntervals expects at speed
    // 1.
    Bytes file = EncodeVrkFileHeader(devices, 50);
    for (size_t i = 0; i < frames.size(); ++i) {
        VrkFrameHeader h;
        // Each frame header records where the frame starts and where the next one starts: 24
        // header bytes plus the payload. For example, a 43-byte payload at offset 88 gives a next
        // offset of 155.
        h.currentOffset = static_cast<int64_t>(file.size());
        h.nextOffset = h.currentOffset + 24 + static_cast<int64_t>(frames[i].size());
        h.frameIndex = static_cast<int64_t>(i);
        uint8_t header[24];
        EncodeVrkFrameHeader(h, header);
        file.insert(file.end(), header, header + 24);
        Append(file, frames[i]);
    }
    return file;
}

// n frames of one inertial record of device 0 each: cheap frames for timing and seeking.
Bytes ImuFile(int n)
{
    // Every frame carries the same bytes, so frame content never differs between seeks.
    std::vector<Payload> frames(static_cast<size_t>(n), MakeRecord(0, 6).bytes);
    return File11({Device("IMU0", 0)}, frames);
}

class PlaybackTest : public ::testing::Test {
protected:
    QString Write(const Bytes& bytes, const QString& name = QStringLiteral("f.vrk"))
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Check, open and index, as the main window and the play tool bar do; the last report.
    int Open(TuvPlayer& player, const QString& path, int window)
    {
        // The calls follow the application's order: version check, open, window, speed, then
        // InitFile; CheckFileVersion must return 1 for the file to play.
        EXPECT_EQ(player.CheckFileVersion(path), 1);
        EXPECT_TRUE(player.OpenFile(path));
        player.SetIntegralFrameCount(window);
        player.SetPlaySpeed(1.0f);
        // The spy is attached before InitFile so that no report is missed; indexing may end after
        // InitFile returns, hence the wait.
        QSignalSpy spy(&player, &TuvPlayer::MsgInitFilePercent);
        player.InitFile();
        // Indexing is over once a report above 100 (done) or below 0 (failed) arrives; success
        // gives 101.
        const auto done = [&spy] {
            return !spy.isEmpty() &&
                   (spy.last().at(0).toInt() > 100 || spy.last().at(0).toInt() < 0);
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return done(); }, kWaitMs));
        return spy.last().at(0).toInt();
    }

    // Seeks and waits for the whole sequence; the recomputed counts reported.
    std::vector<int> Seek(TuvPlayer& player, int frame)
    {
        QSignalSpy spy(&player, &TuvPlayer::MsgUpdateRecomputePoints);
        // An unforced seek. The wait ends when no recompute runs, and each
        // MsgUpdateRecomputePoints carries a count, for example 1, 2, 3, 4 for a window of 4.
        player.SeekToFrame(frame, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !player.IsRecomputing(); }, kWaitMs));
        std::vector<int> counts;
        for (const QList<QVariant>& args : spy) {
            counts.push_back(args.at(0).toInt());
        }
        return counts;
    }

    QTemporaryDir m_dir;
};

// index is the point's running number among its device's points in that frame, as the callers
// count it; the device is passed apart from the expected return.
void ExpectSame(const PclPointDetail& got, const ExpectedReturn& want, uint8_t device,
                uint32_t index)
{
    EXPECT_EQ(got.device_index, device);
    EXPECT_EQ(got.data_type, want.dataType);
    EXPECT_FLOAT_EQ(got.local_x, want.localX);
    EXPECT_FLOAT_EQ(got.local_y, want.localY);
    EXPECT_FLOAT_EQ(got.local_z, want.localZ);
    EXPECT_EQ(got.reflectivity, want.reflectivity);
    EXPECT_EQ(got.tag, want.tag);
    EXPECT_EQ(got.ori_x, want.oriX);
    EXPECT_EQ(got.ori_radius, want.radius);
    EXPECT_EQ(got.ori_theta, want.theta);
    EXPECT_EQ(got.ori_phi, want.phi);
    EXPECT_EQ(got.index, index);
}

// Collects the warnings written to the log while it lives, from any thread.
class WarningLog {
public:
    WarningLog()
    {
        // Only one instance at a time: the static pointer is how the free handler function reaches
        // the live log.
        s_instance = this;
        // The previous handler is kept only to be restored; while this log lives, no message is
        // passed on to it.
        m_previous = qInstallMessageHandler(&WarningLog::Handle);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_instance = nullptr;
    }
    bool Contains(const QString& text)
    {
        // The mutex guards m_lines because the handler runs on whichever thread logs.
        QMutexLocker lock(&m_mutex);
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const QString& line) { return line.contains(text); });
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Only warnings are kept; other message types are dropped.
        if (type == QtWarningMsg && s_instance != nullptr) {
            QMutexLocker lock(&s_instance->m_mutex);
            s_instance->m_lines.push_back(text);
        }
    }

    static inline WarningLog* s_instance = nullptr;
    QtMessageHandler m_previous = nullptr;
    QMutex m_mutex;
    std::vector<QString> m_lines;
};

}  // namespace

TEST_F(PlaybackTest, EveryDataTypePlaysToTheRecordsItHolds)
{
    // Frame 0: device 0 sends one record of each type 0..8, device 1 a type 2 record;
    // frame 1: device 1 a type 5 record.
    Payload f0;
    // dev0 collects device 0's expected returns in record order, which is the order the window
    // reports them.
    std::vector<ExpectedReturn> dev0;
    for (uint8_t type = 0; type <= 8; ++type) {
        const TypedRecord r = MakeRecord(0, type, type);
        Append(f0, r.bytes);
        dev0.insert(dev0.end(), r.returns.begin(), r.returns.end());
    }
    const TypedRecord d1f0 = MakeRecord(1, 2, 50);
    const TypedRecord d1f1 = MakeRecord(1, 5, 60);
    Append(f0, d1f0.bytes);
    const std::vector<VrkDeviceInfo> devices = {Device("DEV0", 0), Device("DEV1", 1)};
    const QString path = Write(File11(devices, {f0, d1f1.bytes}));

    TuvPlayer player;
    // A window of 2 covers both frames from frame 0.
    ASSERT_EQ(Open(player, path, 2), 101);
    EXPECT_EQ(player.GetFrameCount(), 2);
    std::vector<VrkDeviceInfo> list;
    player.GetDeviceInfoList(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[1].lidarCode, "DEV1");
    // One count for each frame recomputed into the window of 2.
    EXPECT_EQ(Seek(player, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(player.GetCurrentFrameIndex(), 0);

    // Frame by frame, device by device.
    std::vector<PclPointDetail> records;
    player.GetWindowPointDetails(records);
    // The type 2 and type 5 records give 96 returns each; device 0's count is the sum over its
    // nine types.
    ASSERT_EQ(records.size(), dev0.size() + 96 + 96);
    size_t k = 0;
    // Points come frame by frame and, within a frame, device by device: device 0's frame 0 points,
    // then device 1's frame 0 points, then device 1's frame 1 points.
    for (size_t i = 0; i < dev0.size(); ++i, ++k) {
        ExpectSame(records[k], dev0[i], 0, static_cast<uint32_t>(i));
    }
    for (size_t i = 0; i < 96; ++i, ++k) {
        ExpectSame(records[k], d1f0.returns[i], 1, static_cast<uint32_t>(i));
    }
    for (size_t i = 0; i < 96; ++i, ++k) {
        ExpectSame(records[k], d1f1.returns[i], 1, static_cast<uint32_t>(i));
    }
    FrameCloud cloud = MakeFrameCloud();
    player.GetWindowCloud(cloud);
    ASSERT_EQ(cloud->size(), records.size());
    // The cloud holds the same points in the same order as the details.
    EXPECT_FLOAT_EQ((*cloud)[5].x, records[5].x);

    // The last recomputed frame waits in the ring for the view.
    FrameCloud shown;
    int slot = -1;
    // The 96 points are device 1's type 5 record of frame 1, the last frame recomputed; the slot
    // taken must be released.
    ASSERT_EQ(player.TakeFrameCloud(shown, slot), 1);
    EXPECT_EQ(shown->size(), 96u);
    player.ReleaseFrameCloud(slot);

    // Hiding device 1 leaves its points out of the window once recomputed.
    player.SetLidarDisplayEnabled(1, false);
    EXPECT_FALSE(player.IsLidarDisplayEnabled(1));
    EXPECT_TRUE(player.IsLidarDisplayEnabled(0));
    // Device index 2 has no entry and reports as not displayed.
    EXPECT_FALSE(player.IsLidarDisplayEnabled(2));
    // Display changes take effect only on the next recompute, hence the seek.
    Seek(player, 0);
    player.GetWindowPointDetails(records);
    EXPECT_EQ(records.size(), dev0.size());

    // The tag filter hides points from the window but not from the points saved.
    player.SetLidarDisplayEnabled(1, true);
    // Filter 3 hides each point whose tag has either of the two low bits set; the expected count
    // below keeps those with tag & 3 == 0.
    player.SetTagFilter(3);
    Seek(player, 0);
    player.GetWindowPointDetails(records);
    size_t shownCount = 0;
    for (const ExpectedReturn& r : dev0) {
        shownCount += (r.tag & 3) == 0 ? 1 : 0;
    }
    for (const ExpectedReturn& r : d1f0.returns) {
        shownCount += (r.tag & 3) == 0 ? 1 : 0;
    }
    for (const ExpectedReturn& r : d1f1.returns) {
        shownCount += (r.tag & 3) == 0 ? 1 : 0;
    }
    EXPECT_EQ(records.size(), shownCount);
}

TEST_F(PlaybackTest, SpeedsSetTheirIntervals)
{
    // 200 frames leave room for every case: the four cases show 11 + 17 + 25 + 41 = 94 frames in
    // all.
    const QString path = Write(ImuFile(200));
    TuvPlayer player;
    ASSERT_EQ(Open(player, path, 1), 101);
    Seek(player, 0);
    struct Case {
        float speed;
        int intervalMs;
        int ticks;
    };
    // Each interval matches the 50 ms frame duration divided by the speed, with 12.5 ms taken as
    // 12.
    const Case kCases[] = {{0.5f, 100, 10}, {1.0f, 50, 16}, {2.0f, 25, 24}, {4.0f, 12, 40}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.speed);
        player.SetPlaySpeed(c.speed);
        // The speed reaches the tasker asynchronously, so the test waits for the new interval
        // before playing.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return player.GetTasker()->GetPlayInterval() == c.intervalMs; }, kWaitMs));
        QSignalSpy frames(&player, &TuvPlayer::MsgFrameChagned);
        QElapsedTimer clock;
        player.Play();
        clock.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() >= c.ticks + 1; }, kWaitMs));
        const qint64 elapsed = clock.elapsed();
        player.Pause();
        // Between the first and the last of ticks + 1 frames lie ticks intervals at least; the
        // upper bound leaves room for a loaded machine.
        EXPECT_GE(elapsed, static_cast<qint64>(c.ticks * c.intervalMs * 0.8));
        // At speed 1, for example, the bounds are 16 x 50 x 0.8 = 640 ms and 16 x 50 x 4 + 3000 =
        // 6200 ms.
        EXPECT_LE(elapsed, static_cast<qint64>(c.ticks * c.intervalMs * 4 + 3000));
        QTest::qWait(150);
    }
}

TEST_F(PlaybackTest, SeekingStaysInsideTheFileAndPlayGoesOnBehindTheWindow)
{
    const QString path = Write(ImuFile(100));
    TuvPlayer player;
    ASSERT_EQ(Open(player, path, 10), 101);
    // "Go to end" seeks to frame count - window.
    EXPECT_EQ(Seek(player, 90).size(), 10u);
    EXPECT_EQ(player.GetCurrentFrameIndex(), 90);
    // A start past frame count minus window is held back to 90.
    Seek(player, 91);
    EXPECT_EQ(player.GetCurrentFrameIndex(), 90);

    player.SetIntegralFrameCount(4);
    // With the window narrowed to 4, each seek gives four reports.
    EXPECT_EQ(Seek(player, 10), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(player.GetCurrentFrameIndex(), 10);
    QSignalSpy frames(&player, &TuvPlayer::MsgFrameChagned);
    player.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frames.isEmpty(); }, kWaitMs));
    player.Pause();
    // Play goes on from the first frame behind the window, 10 + 4 = 14, not from 11.
    EXPECT_EQ(frames.first().at(0).toInt(), 14);

    // A forced seek restarts a running sequence; an unforced one is ignored.
    player.SeekToFrame(20, false);
    player.SeekToFrame(30, false);
    player.SeekToFrame(50, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.IsRecomputing(); }, kWaitMs));
    // The current frame ends at 50, so the forced seek won over those to 20 and 30.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.GetCurrentFrameIndex() == 50; }, kWaitMs));
}

TEST_F(PlaybackTest, FilesWithoutDecodersForSomeRecordsNeverHang)
{
    struct Case {
        const char* why;
        std::vector<VrkDeviceInfo> devices;
        size_t windowRecords;  // per frame, after seeking to the last frame
    };
    const Case kCases[] = {
        {"indices 0 and 5 of two records: only 0 gets a decoder",
         {Device("A", 0), Device("B", 5)},
         100},
        {"no record has a usable index: no decoder at all", {Device("C", 3)}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // Every frame holds three 100-point type 0 records, with indices 0, 5 and 3; only the
        // listed devices differ between cases.
        Payload frame = MakeRecord(0, 0).bytes;
        Append(frame, MakeRecord(5, 0).bytes);
        Append(frame, MakeRecord(3, 0).bytes);
        const QString path = Write(File11(c.devices, {frame, frame, frame}));
        TuvPlayer player;
        ASSERT_EQ(Open(player, path, 1), 101);
        ASSERT_EQ(player.GetFrameCount(), 3);
        Seek(player, 2);
        std::vector<PclPointDetail> records;
        player.GetWindowPointDetails(records);
        // With a window of 1 at frame 2, only the records with a decoder show: 100 points or none.
        EXPECT_EQ(records.size(), c.windowRecords);

        Seek(player, 0);
        QSignalSpy finished(&player, &TuvPlayer::MsgPlayFinished);
        QSignalSpy frames(&player, &TuvPlayer::MsgFrameChagned);
        player.Play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, kWaitMs));
        // From frame 0 with a window of 1, play shows frames 1 and 2, then finishes.
        EXPECT_EQ(frames.size(), 2);  // frames 1 and 2 behind the window of frame 0
        QTest::qWait(200);
        EXPECT_EQ(finished.size(), 1) << "the timer stops at the end";
        player.Pause();
    }
}

// A frame holds at most 90,000 points per device: of 1000 records of 100 points the last 100
// are neither shown nor recorded again, and the log says so as it does for live frames.
TEST_F(PlaybackTest, RecordsBeyondTheFrameCapAreReportedInTheLog)
{
    Payload frame;
    // 1000 records x 100 points = 100,000 points, so 10,000 points, that is 100 records, go over
    // the 90,000 cap in each frame.
    for (int r = 0; r < 1000; ++r) {
        Append(frame, MakeRecord(0, 1, r).bytes);  // spherical: the batch fits the ring
    }
    const QString path = Write(File11({Device("FULL", 0)}, {frame, frame, frame}));
    TuvPlayer player;
    ASSERT_EQ(Open(player, path, 1), 101);
    // The log starts collecting after indexing and before play, so it catches the warnings that
    // playback writes.
    WarningLog log;
    QSignalSpy finished(&player, &TuvPlayer::MsgPlayFinished);
    player.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, kWaitMs));
    player.Pause();
    const uint64_t dropped = player.GetTasker()->GetDroppedRecordCount();
    // 100 records over the cap in each of three frames make 300.
    EXPECT_GE(dropped, 300u);
    const QString line =
        QStringLiteral("recorded points: dropped so far %1 packet records").arg(dropped);
    // The warning may be logged from another thread after play ends, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.Contains(line); }, kWaitMs)) << line.toStdString();
}

// A file cut short after it was indexed: playback ends at the first frame it can no longer
// read whole, as at the end of the file, instead of reading that frame again on every tick.
TEST_F(PlaybackTest, FrameCutOffAfterIndexingEndsPlayback)
{
    // Six frames of one Cartesian record each, 24 + 1319 = 1343 bytes per frame, so cutting 100
    // bytes reaches only frame 5.
    const Bytes bytes = File11({Device("CUT", 0)}, std::vector<Payload>(6, MakeRecord(0, 0).bytes));
    const QString path = Write(bytes);
    TuvPlayer player;
    ASSERT_EQ(Open(player, path, 1), 101);
    ASSERT_EQ(player.GetFrameCount(), 6);
    {
        QFile f(path);
        ASSERT_TRUE(f.resize(static_cast<qint64>(bytes.size()) - 100));  // into frame 5
    }
    QSignalSpy finished(&player, &TuvPlayer::MsgPlayFinished);
    QSignalSpy frames(&player, &TuvPlayer::MsgFrameChagned);
    player.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, kWaitMs));
    player.Pause();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last().at(0).toInt(), 4) << "frames 0 to 4 played";
}

TEST_F(PlaybackTest, OpeningAnotherFileMidRecomputeStartsFresh)
{
    const QString first = Write(ImuFile(100), QStringLiteral("a.vrk"));
    Payload frame = MakeRecord(0, 0, 777).bytes;
    const QString second =
        Write(File11({Device("B", 0)}, {frame, frame, frame}), QStringLiteral("b.vrk"));
    TuvPlayer player;
    // A wide window gives the recompute many frames; the assert below checks that it is still
    // running when the second file opens.
    ASSERT_EQ(Open(player, first, 60), 101);
    player.SeekToFrame(0, false);
    ASSERT_TRUE(player.IsRecomputing());

    // Opening the second file during the first file's recompute leaves no recompute running once
    // indexing ends.
    ASSERT_EQ(Open(player, second, 2), 101);
    EXPECT_FALSE(player.IsRecomputing());
    EXPECT_EQ(Seek(player, 0), (std::vector<int>{1, 2}));
    std::vector<PclPointDetail> records;
    player.GetWindowPointDetails(records);
    // Two frames of one 100-point record each.
    ASSERT_EQ(records.size(), 200u);
    // The 777 given to MakeRecord shows up here, so the points come from the second file and not
    // the first.
    EXPECT_EQ(records[0].ori_x, 1000 + 777);
}

TEST_F(PlaybackTest, VersionOneZeroFilePlaysAndRecordsAsVersionOneOne)
{
    // The builder holds the PclSaver the core is made with; recordings go to the temporary
    // directory.
    quend::test::TestCoreBuilder builder;
    builder.Add<PclSaver>();
    ViewerCore core(&builder);
    PclSaver& saver = *builder.Saver();
    saver.SetRecordDirectory(m_dir.path());

    // "quend_tech" 1.0: one 58-byte device block, then three frames of one 1319-byte record.
    GoldenBytes b;
    // The 24 bytes before the device count; the first 1.0 frame then starts at 25 + 58 = 83.
    b.Text("quend_tech", 16).U8(1).U8(0).U8(0).U8(0).U32(0);
    b.U8(1);                                                   // device count
    b.Text("OLD10", 16).Text("", 16).U8(0).U8(1).Fill(0, 24);  // block: codes, index, type
    for (int f = 0; f < 3; ++f) {
        const int64_t at = static_cast<int64_t>(b.Size());
        // A 32-byte 1.0 frame header: the two offsets, zeros, a packet count of 1, zeros.
        b.I64(at).I64(at + 32 + 1319).Fill(0, 8).U32(1).Fill(0, 4);
        RecordHeader(b, 0, 0);
        for (int k = 0; k < 100; ++k) {
            // 1.0 records carry float metres: x = 0.001 x (k + f).
            b.F32(0.001f * static_cast<float>(k + f)).F32(-2.5f).F32(1.0f).U8(20);
        }
    }
    const QString path = Write(b.Bytes(), QStringLiteral("old.vrk"));

    TuvPlayer player;
    ASSERT_EQ(Open(player, path, 1), 101);
    ASSERT_EQ(player.GetFrameCount(), 3);
    Seek(player, 0);
    // Recording starts after the seek to frame 0; only the frames played afterwards reach the
    // file.
    ASSERT_EQ(saver.StartRecording(), 1);
    player.SetRecordState(true);
    QSignalSpy finished(&player, &TuvPlayer::MsgPlayFinished);
    player.Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, kWaitMs));
    player.Pause();
    std::vector<PclPointDetail> records;
    player.GetWindowPointDetails(records);
    ASSERT_EQ(records.size(), 100u);
    // The window ends on frame 2: x = 0.001 x (3 + 2) = 0.005.
    EXPECT_FLOAT_EQ(records[3].x, 0.005f);
    QSignalSpy closed(&saver, &PclSaver::MsgRecordFileClosed);
    player.SetRecordState(false);
    // The closed signal carries the path of the file written, read back below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, kWaitMs));

    // Frames 1 and 2 were played behind the window of frame 0, and recorded.
    VrkVer11File reader;
    reader.SetFileName(closed.first().at(0).toString());
    ASSERT_TRUE(reader.OpenFile());
    QSignalSpy percent(&reader, &PointCloudFile::MsgInitFilePercent);
    reader.Parse();
    ASSERT_EQ(percent.last().at(0).toInt(), 101);
    ASSERT_EQ(reader.GetDeviceList().size(), 1u);
    EXPECT_STREQ(reader.GetDeviceList()[0].lidarCode, "OLD10");
    // The 1.0 block carried no extrinsics, and the written file keeps that.
    EXPECT_EQ(reader.GetDeviceList()[0].extrinsicEnable, 0);
    ASSERT_EQ(reader.GetFrameCount(), 2);
    QByteArray frame;
    ASSERT_EQ(reader.ReadFrame(1, &frame), 1);
    // The 1.1 frame header is 24 bytes against 32 in 1.0; the record keeps its 1319 bytes.
    ASSERT_EQ(frame.size(), 24 + 1319);
    GoldenBytes want;
    RecordHeader(want, 0, 0);
    for (int k = 0; k < 100; ++k) {
        // 1.1 records hold integer millimetres: each float is scaled by 1000 and truncated,
        // computed here with the same float expression, so -2.5 becomes -2500 and 1.0 becomes
        // 1000.
        want.I32(static_cast<int32_t>(0.001f * static_cast<float>(k + 2) * 1000.0f))
            .I32(-2500)
            .I32(1000)
            .U8(20);
    }
    // Frame 1 of the recording is source frame 2 (hence k + 2 above), compared past its header.
    EXPECT_EQ(Bytes(frame.begin() + 24, frame.end()), want.Bytes());
}
