/*
 * Drives the standard point computer through a fake proxy. Each pull hands it queued bytes, which
 * it walks packet by packet into the current frame's point records and raw records, and
 * AdvanceFrame cuts that frame into a window of frames and passes the raw records to a recorder.
 * The tests read the window back as records, shown (filtered) records and display clouds. They
 * check frame limits, tag filtering, per-pull indices, poses, rebuild and calibrating passes,
 * gating while sampling, display toggling and window resizing. The last test runs the worker on
 * its own thread while the frame cut comes from the test thread.
 */
#include "pointcloud/PointComputerTaskStd.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include <vector>

#include "FakeLidarProxy.h"
#include "FakeRecorder.h"
#include "core/ByteBuffer.h"
#include "golden_packets.h"
#include "points/FramePacketRecorder.h"
#include "points/LidarColorCoding.h"
#include "wait_for.h"

namespace {

// Upper bound on waiting for the worker's thread to stop once its event loop has been told to
// quit.
constexpr int kWaitMs = 10000;

using quend::test::WaitFor;

class PointComputerTaskStdTest : public testing::Test {
protected:
    // One pull of bytes through the worker's own 10 ms timer, in this thread.
    void Pull(const std::vector<uint8_t>& bytes)
    {
        // The pull counter is read before queuing, so the wait below ends only on a pull made
        // after these bytes were queued; stopping sampling afterwards leaves the next call's bytes
        // for that call.
        const int before = proxy.Pulls();
        proxy.Queue(bytes);
        worker.MsgSetSampleStateHandle(true);
        ASSERT_TRUE(WaitFor([&] { return proxy.Pulls() > before; }));
        worker.MsgSetSampleStateHandle(false);
    }
    // The records of the frame closed by the last cut (the newest of a window of two).
    std::vector<PclPointDetail> NewestRecords()
    {
        std::vector<PclPointDetail> records;
        worker.AppendWindowRecords(1, records);
        return records;
    }
    // Only the records that passed the tag filter, in the same order as the display cloud's
    // points, which TagFilterDropsDisplayPointsOnly checks.
    std::vector<PclPointDetail> NewestShownRecords()
    {
        std::vector<PclPointDetail> records;
        worker.AppendWindowShownRecords(1, records);
        return records;
    }
    DisplayCloud NewestCloud()
    {
        DisplayCloud cloud;
        worker.AppendWindowCloud(1, cloud);
        return cloud;
    }

    FakeLidarProxy proxy;
    // Declared after proxy, so the proxy is built before the worker takes its address and is
    // destroyed after the worker.
    PointComputerTaskStd worker{&proxy};
};

TEST_F(PointComputerTaskStdTest, StartsFromTheProxy)
{
    EXPECT_EQ(worker.GetLidarId(), QString("0TFDFG700601881"));
    EXPECT_EQ(worker.GetColorCoding()->GetColorMode(), ColorCodingMode::Reflectivity);
    EXPECT_FALSE(worker.IsSampling());
    EXPECT_TRUE(worker.IsDisplayEnabled());
    EXPECT_TRUE(worker.IsExtrinsicEnabled());
}

TEST_F(PointComputerTaskStdTest, AHalfPacketAtTheEndIsDroppedAndWholeOnesRecorded)
{
    const std::vector<uint8_t> t2 = golden::Type2();
    std::vector<uint8_t> bytes = golden::Concat({t2, t2, t2});
    // Two whole type 2 packets (2 × 1362 bytes) and the first 681 bytes of a third.
    bytes.resize(1362 * 2 + 681);
    worker.SetDeviceIndex(4);
    Pull(bytes);
    FakeRecorder recorder;
    // Each raw record is one device-index byte followed by the packet, hence 1363 bytes; the 192
    // records are 2 × 96 returns.
    worker.AdvanceFrame(&recorder);

    EXPECT_EQ(NewestRecords().size(), 192u);
    const std::vector<uint8_t> recorded = recorder.Bytes();
    ASSERT_EQ(recorded.size(), 2u * 1363);
    for (size_t record = 0; record < 2; ++record) {
        SCOPED_TRACE(record);
        const uint8_t* raw = recorded.data() + record * 1363;
        EXPECT_EQ(raw[0], 4);  // the device index in front of the packet
        EXPECT_TRUE(std::equal(t2.begin(), t2.end(), raw + 1));
    }
    EXPECT_EQ(NewestRecords().front().device_index, 4);
}

TEST_F(PointComputerTaskStdTest, RawRecordsGoOnlyToTheCutThatTakesThem)
{
    Pull(golden::Concat({golden::Type6(), golden::Type0()}));
    // The refusing recorder takes no records, yet the cut still closes the frame with its 100
    // returns.
    FakeRecorder refusing(false);
    worker.AdvanceFrame(&refusing);
    EXPECT_EQ(NewestRecords().size(), 100u);

    Pull(golden::Type6());
    FakeRecorder recorder;
    worker.AdvanceFrame(&recorder);
    EXPECT_EQ(recorder.Bytes().size(), 43u);  // the earlier frame's records were emptied

    Pull(golden::Concat({golden::Type6(), golden::Type0()}));
    recorder.ClearBytes();
    worker.AdvanceFrame(&recorder);
    // 1 + 42 bytes for the type 6 packet and 1 + 1318 for the type 0 packet, in pull order.
    EXPECT_EQ(recorder.Bytes().size(), 1u + 42 + 1 + 1318);
    EXPECT_EQ(NewestRecords().size(), 100u);
    worker.AdvanceFrame(&recorder);  // nothing pulled since
    // 1362 is just the bytes from the previous cut: a cut with nothing pulled adds no raw records.
    EXPECT_EQ(recorder.Bytes().size(), 1362u);
}

TEST_F(PointComputerTaskStdTest, UnknownDataTypeEndsThePull)
{
    std::vector<uint8_t> t9 = golden::Type2();
    // Byte 9 is overwritten with 9, a data type the walk does not know.
    t9[9] = 9;
    FakeRecorder recorder;
    Pull(golden::Concat({t9, golden::Type2()}));
    worker.AdvanceFrame(&recorder);
    // The unknown packet comes first, so the pull ends before the good type 2 packet behind it and
    // nothing reaches the frame.
    EXPECT_TRUE(NewestRecords().empty());
    EXPECT_TRUE(recorder.Bytes().empty());

    // Behind a good packet, the walk keeps what came before.
    Pull(golden::Concat({golden::Type0(), t9, golden::Type2()}));
    worker.AdvanceFrame(&recorder);
    // Only the type 0 packet in front survives, giving 100 returns and 1 + 1318 raw bytes; the
    // type 2 packet behind the unknown one is lost.
    EXPECT_EQ(NewestRecords().size(), 100u);
    EXPECT_EQ(recorder.Bytes().size(), 1319u);
}

// A frame that no cut closes fills up to its limit and no further: the packets behind the limit
// are dropped whole, neither decoded nor recorded, and counted, until a cut opens a new frame.
TEST_F(PointComputerTaskStdTest, AFullFrameDropsWholePacketsUntilTheNextCut)
{
    struct Case {
        const char* why;
        std::vector<uint8_t> packet;
        size_t pulled;  // packets in the first pull
        size_t kept;
        size_t recordsPerPacket;
    };
    // 937 × 96 = 89,952 fits in 90,000 but 938 × 96 = 90,048 does not; 48,770 × 43 = 2,097,110
    // fits in 2,097,152 bytes but one more record would need 2,097,153. Type 6 packets give no
    // returns, so for them only the raw limit binds.
    const Case kCases[] = {
        {"records: 937 packets of 96 returns fit in 90,000", golden::Type2(), 1000, 937, 96},
        {"raw records: 48,770 of 43 bytes fit in 2 MiB", golden::Type6(), 49000, 48770, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        const uint64_t droppedBefore = worker.DroppedPackets();
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < c.pulled; ++i) {
            bytes.insert(bytes.end(), c.packet.begin(), c.packet.end());
        }
        Pull(bytes);
        Pull(c.packet);  // a full frame takes not even one more
        FakeRecorder recorder;
        worker.AdvanceFrame(&recorder);
        EXPECT_EQ(NewestRecords().size(), c.kept * c.recordsPerPacket);
        EXPECT_EQ(recorder.Bytes().size(), c.kept * (1 + c.packet.size()));
        // Dropped packets are the first pull's overflow plus the one extra packet, e.g. 1000 + 1 −
        // 937 = 64.
        EXPECT_EQ(worker.DroppedPackets() - droppedBefore, c.pulled + 1 - c.kept);

        Pull(golden::Concat({c.packet, c.packet}));
        recorder.ClearBytes();
        worker.AdvanceFrame(&recorder);
        EXPECT_EQ(NewestRecords().size(), 2 * c.recordsPerPacket) << "the cut made room";
        EXPECT_EQ(recorder.Bytes().size(), 2 * (1 + c.packet.size()));
        // The count is unchanged because the new frame had room for both packets.
        EXPECT_EQ(worker.DroppedPackets() - droppedBefore, c.pulled + 1 - c.kept);
    }
}

TEST_F(PointComputerTaskStdTest, FailedOrEmptyPullsChangeNothing)
{
    FakeRecorder recorder;
    Pull(std::vector<uint8_t>(PointComputerTaskStd::kInputCapacity + 1, 0));  // copy refused: -1
    Pull({});
    worker.AdvanceFrame(&recorder);
    EXPECT_TRUE(NewestRecords().empty());
    EXPECT_TRUE(recorder.Bytes().empty());
}

TEST_F(PointComputerTaskStdTest, TagFilterDropsDisplayPointsOnly)
{
    // The golden type 2 packet: point 0 has tag 0x01 (level A 1), point 1 tag 0x06 (level A 2,
    // level B 1), the other 94 tag 0.
    struct Case {
        int32_t filter;
        std::vector<int> hidden;
    };
    // The expected lists match hiding a point whenever its tag shares a bit with the filter: 0x4
    // meets 0x06 but not 0x01, so it hides point 1 only, while 0x3 hides both.
    const Case kCases[] = {
        {0x0, {}},
        {0x1, {0}},
        {0x3, {0, 1}},
        {0x4, {1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.filter);
        worker.SetTagFilter(c.filter);
        Pull(golden::Type2());
        worker.AdvanceFrame(nullptr);
        EXPECT_EQ(NewestRecords().size(), 96u);
        const DisplayCloud cloud = NewestCloud();
        const std::vector<PclPointDetail> shown = NewestShownRecords();
        ASSERT_EQ(cloud.size(), 96 - c.hidden.size());
        ASSERT_EQ(shown.size(), cloud.size());
        // Hidden indices are rebuilt from gaps in the shown records' index sequence: with filter
        // 0x1 the first shown index is 1, so 0 is pushed.
        std::vector<int> hidden;
        uint32_t expected = 0;
        for (const PclPointDetail& r : shown) {
            while (expected < r.index) {
                hidden.push_back(static_cast<int>(expected++));
            }
            ++expected;
        }
        EXPECT_EQ(hidden, c.hidden);
        // Each display point lies where its shown record does, so the two lists stay aligned one
        // to one.
        for (size_t i = 0; i < cloud.size(); ++i) {
            EXPECT_EQ(cloud[i].x, shown[i].x);
            EXPECT_EQ(cloud[i].y, shown[i].y);
        }
    }
}

TEST_F(PointComputerTaskStdTest, IndexCountsInThePullAndTheIndexListInTheFrame)
{
    worker.SetTagFilter(0x1);  // hides point 0 of the type 2 packet
    Pull(golden::Type0());
    Pull(golden::Type2());
    worker.AdvanceFrame(nullptr);

    const std::vector<PclPointDetail> records = NewestRecords();
    // 196 = 100 type 0 returns plus 96 type 2 returns; the filter thins only the shown list, to
    // 195.
    ASSERT_EQ(records.size(), 196u);
    EXPECT_EQ(records[99].index, 99u);
    EXPECT_EQ(records[100].index, 0u);  // the second pull counts from 0 again
    EXPECT_EQ(records[195].index, 95u);

    const std::vector<PclPointDetail> shown = NewestShownRecords();
    ASSERT_EQ(shown.size(), 195u);
    // Display point 100 is frame record 101: point 1 of the second pull.
    EXPECT_EQ(shown[100].index, 1u);
    EXPECT_EQ(shown[100].ori_y, 3000);
    // Shown record 99 is still type 0 point 99, because nothing in the first pull is hidden.
    EXPECT_EQ(shown[99].ori_x, 0);
    EXPECT_EQ(shown[99].index, 99u);
}

TEST_F(PointComputerTaskStdTest, PosesComeFromTheCallerOrTheProxy)
{
    proxy.SetPose({0, 0, 0, 1, 2, 3});
    // The proxy's pose reaches the worker only on reload. Its last three values move point 0 from
    // local (1, −2) to (2, 0) and raise z by 3 to 3.5.
    worker.ReloadExtrinsic();
    Pull(golden::Type0());
    worker.AdvanceFrame(nullptr);
    std::vector<PclPointDetail> records = NewestRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].x, 2.0f);
    EXPECT_EQ(records[0].y, 0.0f);
    EXPECT_EQ(records[0].z, 3.5f);
    EXPECT_EQ(records[0].local_x, 1.0f);
    EXPECT_EQ(NewestCloud()[0].x, 2.0f);

    // A caller's extrinsic replaces the proxy pose rather than adding to it: 1 − 1 = 0 and −2 + 0
    // = −2.
    worker.SetExtrinsic({0, 0, 0, -1, 0, 0});
    Pull(golden::Type0());
    worker.AdvanceFrame(nullptr);
    records = NewestRecords();
    EXPECT_EQ(records[0].x, 0.0f);
    EXPECT_EQ(records[0].y, -2.0f);
}

TEST_F(PointComputerTaskStdTest, RequestsWaitUntilSamplingStops)
{
    QSignalSpy recomputed(&worker, &PointComputerTask::MsgRecomputeFinished);
    QSignalSpy calibrated(&worker, &PointComputerTask::MsgGenerateCalibratingPointsFinished);
    worker.MsgSetSampleStateHandle(true);
    EXPECT_TRUE(worker.IsSampling());
    worker.MsgRecomputeHandle();
    worker.MsgGenerateCalibratingPointHandle();
    EXPECT_EQ(recomputed.count(), 0);
    EXPECT_EQ(calibrated.count(), 0);
    worker.MsgSetSampleStateHandle(false);
    worker.MsgRecomputeHandle();
    worker.MsgGenerateCalibratingPointHandle();
    // One each, so requests refused during sampling are not replayed when sampling stops.
    EXPECT_EQ(recomputed.count(), 1);
    EXPECT_EQ(calibrated.count(), 1);
}

TEST_F(PointComputerTaskStdTest, RebuildPassesRecolourTheWholeWindow)
{
    Pull(golden::Type0());  // point 0 at x 1 m
    worker.AdvanceFrame(nullptr);
    Pull(golden::Type2());  // point 0 tagged, at x 1 m; point 1 at y 3 m
    worker.AdvanceFrame(nullptr);
    // The window now holds the type 0 frame as oldest and the type 2 frame as newest.
    ASSERT_EQ(NewestCloud().size(), 96u);

    worker.GetColorCoding()->SetColorMode(ColorCodingMode::Solid);
    worker.SetHighlighted(false);
    worker.SetTagFilter(0x1);
    worker.SetExtrinsic({0, 0, 0, 0, 10, 0});
    QSignalSpy recomputed(&worker, &PointComputerTask::MsgRecomputeFinished);
    worker.MsgRecomputeHandle();
    // Each pass rebuilds from local coordinates, so two passes still move points by 10 m once, and
    // both passes finish.
    worker.MsgRecomputeHandle();
    EXPECT_EQ(recomputed.count(), 2);

    // Oldest first, as before the passes.
    DisplayCloud oldest, newest;
    worker.AppendWindowCloud(0, oldest);
    worker.AppendWindowCloud(1, newest);
    ASSERT_EQ(oldest.size(), 100u);
    ASSERT_EQ(newest.size(), 95u);  // the new filter hides the tagged point
    for (const DisplayCloud* cloud : {&oldest, &newest}) {
        for (const DisplayPoint& p : *cloud) {
            // Solid mode without highlight gives every point in both frames white with alpha 30.
            ASSERT_EQ((std::vector<int>{p.r, p.g, p.b, p.a}),
                      (std::vector<int>{255, 255, 255, 30}));
        }
    }
    EXPECT_EQ(oldest[0].y, 8.0f);  // -2 m moved by 10 m
    // Newest point 0 is type 2 point 1, since the filter hides point 0: 3 m + 10 m = 13 m.
    EXPECT_EQ(newest[0].y, 13.0f);
    std::vector<PclPointDetail> records;
    worker.AppendWindowRecords(1, records);
    ASSERT_EQ(records.size(), 96u);
    EXPECT_EQ(records[1].index, 1u);  // rebuilt records keep their index
    EXPECT_EQ(records[1].y, 13.0f);
    EXPECT_EQ(records[1].local_y, 3.0f);
}

TEST_F(PointComputerTaskStdTest, CalibratingCloudShowsEveryRecordUntransformed)
{
    worker.SetTagFilter(0x3);
    worker.SetExtrinsic({0, 0, 0, 5, 5, 5});
    Pull(golden::Type2());
    worker.AdvanceFrame(nullptr);
    Pull(golden::Type0());
    worker.AdvanceFrame(nullptr);

    // Calibrating with the target flag set colours every point red with full alpha; without the
    // target they come out white.
    worker.SetCalibrating(true);
    worker.SetCalibrationTarget(true);
    QSignalSpy calibrated(&worker, &PointComputerTask::MsgGenerateCalibratingPointsFinished);
    QSignalSpy recomputed(&worker, &PointComputerTask::MsgRecomputeFinished);
    worker.MsgRecomputeHandle();  // while calibrating a rebuild builds the calibrating cloud
    ASSERT_EQ(calibrated.count(), 1);
    EXPECT_EQ(calibrated.at(0).at(0).toString(), QString("0TFDFG700601881"));
    EXPECT_EQ(recomputed.count(), 0);

    DisplayCloud cloud;
    worker.GetCalibratingCloud(cloud);
    ASSERT_EQ(cloud.size(), 196u);  // filtered records included
    // Type 2 point 0 comes first and stays at its local (1, −2) despite the 5 m shift.
    EXPECT_EQ(cloud[0].x, 1.0f);
    EXPECT_EQ(cloud[0].y, -2.0f);
    EXPECT_EQ((std::vector<int>{cloud[0].r, cloud[0].g, cloud[0].b, cloud[0].a}),
              (std::vector<int>{255, 0, 0, 255}));

    worker.SetCalibrating(false);  // also clears the target flag
    worker.MsgGenerateCalibratingPointHandle();
    worker.GetCalibratingCloud(cloud);
    // 196 again, not 392, so GetCalibratingCloud replaces the cloud's contents rather than
    // appending.
    ASSERT_EQ(cloud.size(), 196u);
    EXPECT_EQ((std::vector<int>{cloud[5].r, cloud[5].g, cloud[5].b, cloud[5].a}),
              (std::vector<int>{255, 255, 255, 255}));

    worker.SetDisplayEnabled(false);
    worker.GetCalibratingCloud(cloud);
    EXPECT_TRUE(cloud.empty());
}

TEST_F(PointComputerTaskStdTest, HiddenSensorsAreCutAndRecordedButNotCollected)
{
    worker.SetDisplayEnabled(false);
    Pull(golden::Type0());
    FakeRecorder recorder;
    worker.AdvanceFrame(&recorder);
    // Raw records still reach the recorder: 1 + 1318 bytes for the type 0 packet.
    EXPECT_EQ(recorder.Bytes().size(), 1319u);
    DisplayCloud cloud;
    worker.AppendLastFrameCloud(cloud);
    EXPECT_TRUE(cloud.empty());
    EXPECT_TRUE(NewestRecords().empty());
    EXPECT_TRUE(NewestShownRecords().empty());

    worker.SetDisplayEnabled(true);
    worker.AppendLastFrameCloud(cloud);
    // Turning display back on exposes the frame cut while hidden, so hiding gates only what is
    // collected.
    EXPECT_EQ(cloud.size(), 100u);
    EXPECT_EQ(NewestRecords().size(), 100u);
}

TEST_F(PointComputerTaskStdTest, WindowLengthChangesEmptyTheFrames)
{
    Pull(golden::Type0());
    worker.AdvanceFrame(nullptr);
    worker.SetIntegralFrameCount(2);  // the same count still empties
    EXPECT_TRUE(NewestRecords().empty());

    // A window of four keeps the last four cuts, each holding 100 returns since the type 6 packets
    // add none.
    worker.SetIntegralFrameCount(4);
    for (int i = 0; i < 4; ++i) {
        Pull(golden::Type6());
        Pull(golden::Type0());
        worker.AdvanceFrame(nullptr);
    }
    for (int k = 0; k < 4; ++k) {
        std::vector<PclPointDetail> records;
        worker.AppendWindowRecords(k, records);
        EXPECT_EQ(records.size(), 100u) << k;
    }
    // Records accumulate across the reads below, so one empty vector shows that every position was
    // emptied.
    worker.ClearFrames();
    std::vector<PclPointDetail> records;
    for (int k = 0; k < 4; ++k) {
        worker.AppendWindowRecords(k, records);
    }
    EXPECT_TRUE(records.empty());

    worker.SetIntegralFrameCount(0);  // an empty window collects nothing
    Pull(golden::Type0());
    worker.AdvanceFrame(nullptr);
    DisplayCloud cloud;
    worker.AppendLastFrameCloud(cloud);
    worker.AppendWindowCloud(0, cloud);
    EXPECT_TRUE(cloud.empty());
    worker.TrimFramePool();
}

TEST(PointComputerTaskStdThread, PullsInItsOwnThreadThroughTheProxy)
{
    FakeLidarProxy proxy;
    auto* worker = new PointComputerTaskStd(&proxy);
    QThread thread;
    worker->moveToThread(&thread);
    // The worker is deleted through the thread's finished signal, not by this function.
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();

    for (int i = 0; i < 3; ++i) {
        proxy.Queue(golden::Concat({golden::Type2(), golden::Type6()}));
    }
    QMetaObject::invokeMethod(
        worker, [worker] { worker->MsgSetSampleStateHandle(true); }, Qt::QueuedConnection);
    // Pending reaching zero means each queued buffer has been handed out, not that the worker has
    // finished walking the last one.
    ASSERT_TRUE(WaitFor([&] { return proxy.Pending() == 0; }));
    // Runs after the pull in progress, if any, has finished.
    QMetaObject::invokeMethod(
        worker, [worker] { worker->MsgSetSampleStateHandle(false); }, Qt::BlockingQueuedConnection);
    EXPECT_FALSE(worker->IsSampling());

    // The frame cut comes from another thread, as the frame timer's does.
    FakeRecorder recorder;
    worker->AdvanceFrame(&recorder);
    std::vector<PclPointDetail> records;
    worker->AppendWindowRecords(1, records);
    // All three pulls land in one frame: 3 × 96 returns and 3 × (1363 + 43) raw bytes.
    EXPECT_EQ(records.size(), 3u * 96);
    EXPECT_EQ(recorder.Bytes().size(), 3u * (1363 + 43));
    // At least three pulls; timer ticks with nothing queued may add more.
    EXPECT_GE(proxy.Pulls(), 3);

    thread.quit();
    // The wait is bounded so that a stuck worker fails the test instead of hanging it.
    ASSERT_TRUE(thread.wait(kWaitMs));
}

}  // namespace
