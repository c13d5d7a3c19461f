/*
 * Tests the manager that turns sensor pulls into cut frames, using fake proxies that serve queued
 * chunks and a fake recorder that logs every call. Each test adds proxies, emits the proxy-change
 * signal so the manager builds its workers, turns sampling on so the workers pull, feeds bytes,
 * and then calls OnFrameTick itself to cut frames. Results are read back in two ways: TakeNewest
 * copies the newest frame of the ring, and GetWindowPointDetails lists every record of the
 * integration window. A proxy may be removed only after StopSampling has seen its pulls settle.
 */
#include "pointcloud/PointComputerManager.h"

#include <gtest/gtest.h>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <QSignalSpy>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "FakeLidarProxy.h"
#include "FakeRecorder.h"
#include "devices/LidarProxyManager.h"
#include "golden_packets.h"
#include "live_fixture.h"

namespace {

using live::WaitFor;

// The ids sort as kA < kB < kC, and the tests rely on that order: device indices are given in id
// order, so kA gets 0 even when kB was added first.
const QString kA = QStringLiteral("1PQX0001");
const QString kB = QStringLiteral("2PQX0002");
const QString kC = QStringLiteral("3PQX0003");

// The manager with fake proxies and a fake recorder. The frame cut is called from the test
// thread, one cut at a time, so each frame holds exactly what was fed before it.
class PointComputerManagerTest : public testing::Test {
protected:
    // Ownership passes to the proxy manager, and the raw pointer stays usable until RemoveProxy.
    // The point manager sees the new proxy only after the next Rebuild.
    FakeLidarProxy* Add(const QString& code)
    {
        auto proxy = std::make_unique<FakeLidarProxy>(code);
        FakeLidarProxy* raw = proxy.get();
        proxies.InsertProxy(std::move(proxy));
        return raw;
    }
    // The point manager listens for this signal and rebuilds its map of workers from the current
    // proxies.
    void Rebuild() { emit proxies.MsgLidarProxyChanged(); }

    // Hands each proxy its bytes as one pull and waits until every worker decoded them. The
    // workers must be sampling.
    void Feed(const std::vector<std::pair<FakeLidarProxy*, std::vector<uint8_t>>>& pulls)
    {
        // Every chunk is queued before any wait, so the workers decode in parallel rather than one
        // after another.
        for (const auto& pull : pulls) {
            pull.first->Queue(pull.second);
        }
        for (const auto& pull : pulls) {
            FakeLidarProxy* proxy = pull.first;
            // An empty queue only shows that the chunk was taken, not that it was decoded; the
            // second wait below covers that.
            ASSERT_TRUE(WaitFor([&] { return proxy->Pending() == 0; }));
            // The pull after the one that took the bytes starts only once they are decoded.
            const int pulls = proxy->Pulls();
            // A later pull means the worker has come back from decoding the chunk, since the pull
            // that follows starts only once the previous bytes are decoded.
            ASSERT_TRUE(WaitFor([&] { return proxy->Pulls() > pulls; }));
        }
    }

    // Stops the workers and waits until the proxy sees no more pulls, so it may be deleted.
    void StopSampling(FakeLidarProxy* proxy)
    {
        manager.SetSampling(false);
        // This passes only when two checks 30 ms apart see the same count. Starting at -1 forces
        // at least two rounds: counts 12, 13, 13 pass on the third check.
        int pulls = -1;
        ASSERT_TRUE(WaitFor([&] {
            const int now = proxy->Pulls();
            const bool still = now == pulls;
            pulls = now;
            live::RunFor(30);
            return still;
        }));
    }

    // A copy of the newest frame of the ring, released at once; null when the take fails.
    std::shared_ptr<FrameCloudPoints> TakeNewest(int* slot = nullptr)
    {
        FrameCloud cloud;
        int index = -1;
        // A return of 1 means a new frame was taken and its slot is held until it is released.
        if (manager.TakeFrameCloud(cloud, index) != 1) {
            return nullptr;
        }
        // The frame is copied before the release, because the writer may reuse the slot once it is
        // no longer held.
        auto copy = std::make_shared<FrameCloudPoints>(*cloud);
        manager.ReleaseFrameCloud(index);
        if (slot != nullptr) {
            *slot = index;
        }
        return copy;
    }

    live::StatusTexts status;
    LidarProxyManager proxies;
    FakeRecorder recorder;
    // Members are built in declaration order, so the manager is built after the proxies and
    // recorder it points to, and it is destroyed before them.
    PointComputerManager manager{&proxies, &recorder};
};

// Builds one recorded record: a device-index byte followed by the packet. For example, index 2
// with a 1362-byte packet gives 1363 bytes.
std::vector<uint8_t> DeviceIndexed(uint8_t index, const std::vector<uint8_t>& packet)
{
    std::vector<uint8_t> record{index};
    record.insert(record.end(), packet.begin(), packet.end());
    return record;
}

TEST_F(PointComputerManagerTest, ACutAfterSamplingStoppedKeepsTheFramesSampledLast)
{
    FakeLidarProxy* a = Add(kA);
    Rebuild();
    manager.SetSampling(true);
    Feed({{a, golden::Type2()}});
    // The cut puts the 96 type 2 points into the window.
    manager.OnFrameTick();
    std::vector<PclPointDetail> sampled;
    manager.GetWindowPointDetails(sampled);
    ASSERT_EQ(sampled.size(), 96u);
    StopSampling(a);

    // The frame timer stops in its own thread, later: the cuts it makes meanwhile are none.
    for (int i = 0; i < manager.GetIntegralFrameCount() + 1; ++i) {
        // One tick more than the window length: if these ticks cut empty frames, they would push
        // the sampled frame out of the window.
        manager.OnFrameTick();
    }
    std::vector<PclPointDetail> window;
    manager.GetWindowPointDetails(window);
    EXPECT_EQ(window.size(), sampled.size()) << "the points to calibrate on are still there";
}

TEST_F(PointComputerManagerTest, WindowListsFramesOldestFirstAndSensorsInIdOrder)
{
    FakeLidarProxy* b = Add(kB);
    // kB is added first, yet kA still receives device index 0 (see the runs below).
    FakeLidarProxy* a = Add(kA);
    Rebuild();
    manager.SetSampling(true);
    Feed({{a, golden::Type2()}, {b, golden::Type0()}});
    manager.OnFrameTick();
    Feed({{a, golden::Type4()}, {b, golden::Type7()}});
    manager.OnFrameTick();

    std::vector<PclPointDetail> records;
    manager.GetWindowPointDetails(records);
    struct Run {
        uint8_t dataType;
        uint8_t deviceIndex;
        size_t count;
    };
    // The expected records come frame by frame, oldest first, and within a frame sensor by sensor
    // in id order.
    const Run runs[] = {{2, 0, 96}, {0, 1, 100}, {4, 0, 96}, {7, 1, 90}};
    size_t at = 0;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.dataType);
        for (size_t i = 0; i < run.count; ++i, ++at) {
            ASSERT_LT(at, records.size());
            ASSERT_EQ(records[at].data_type, run.dataType);
            ASSERT_EQ(records[at].device_index, run.deviceIndex);
        }
    }
    EXPECT_EQ(records.size(), at);

    FrameCloudPoints window;
    manager.GetWindowCloud(window);
    // 96 + 100 + 96 + 90 = 382 points across the two frames.
    EXPECT_EQ(window.size(), 382u);

    int slot = -1;
    auto newest = TakeNewest(&slot);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->size(), 96u + 90u) << "the frame of the last cut";
    // The first cut went to slot 0 and the second to slot 1.
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(TakeNewest(), nullptr) << "no cut since: nothing new to show";
    manager.SetSampling(false);
}

TEST_F(PointComputerManagerTest, RecordingHandsEveryCutToTheRecorderWithTheRecordTime)
{
    FakeLidarProxy* a = Add(kA);
    a->SetType(1);
    a->SetPose({1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
    FakeLidarProxy* b = Add(kB);
    b->SetType(255);
    // 15 characters plus a terminating NUL fill the 16-byte code field.
    FakeLidarProxy* c = Add(QStringLiteral("3PQX00030000001"));  // 15 characters
    c->SetType(3);
    // With 17 characters, only the first 15 are kept, followed by a NUL, as the hubCode check
    // below shows.
    c->SetHub(QStringLiteral("HUBX0000000000042"));  // 17 characters
    Rebuild();

    QSignalSpy changed(&proxies, &LidarProxyManager::MsgLidarProxyChanged);
    // Hiding a sensor announces a proxy change once and clears the proxy's display flag.
    manager.SetLidarDisplayEnabled(kB, false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(b->IsDisplayEnabled());
    QStringList shown;
    manager.GetEnabledLidarIds(shown);
    EXPECT_EQ(shown, (QStringList{kA, QStringLiteral("3PQX00030000001")}));

    manager.SetRecordState(true);
    const std::vector<VrkDeviceInfo> devices = recorder.Devices();
    // Sensor b (type 255) is left out, but c keeps index 2, so indices count every sensor and not
    // only the recorded ones.
    ASSERT_EQ(devices.size(), 2u) << "the sensor of unknown type is left out";
    const char zeros[16] = {};
    EXPECT_EQ(std::memcmp(devices[0].lidarCode, "1PQX0001\0\0\0\0\0\0\0\0", 16), 0);
    EXPECT_EQ(std::memcmp(devices[0].hubCode, zeros, 16), 0) << "connected directly";
    EXPECT_EQ(devices[0].deviceIndex, 0);
    EXPECT_EQ(devices[0].deviceType, 1);
    EXPECT_EQ(devices[0].extrinsicEnable, 1);
    EXPECT_EQ(devices[0].pose, (ExtrinsicPose{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(std::memcmp(devices[1].lidarCode, "3PQX00030000001\0", 16), 0);
    EXPECT_EQ(std::memcmp(devices[1].hubCode, "HUBX00000000000\0", 16), 0);
    EXPECT_EQ(devices[1].deviceIndex, 2);
    EXPECT_EQ(devices[1].deviceType, 3);

    manager.SetSampling(true);
    Feed({{a, golden::Type2()}, {b, golden::Type0()}, {c, golden::Type6()}});
    manager.OnFrameTick();
    auto newest = TakeNewest();
    ASSERT_NE(newest, nullptr);
    // Only a's 96 points are shown: b is hidden, and c's type 6 packet adds no points.
    EXPECT_EQ(newest->size(), 96u) << "the hidden sensor's points are not shown";
    manager.OnFrameTick();

    const std::vector<std::vector<uint8_t>> frames = recorder.SavedFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0],
              golden::Concat({DeviceIndexed(0, golden::Type2()), DeviceIndexed(1, golden::Type0()),
                              DeviceIndexed(2, golden::Type6())}))
        << "the hidden sensor's and the IMU packets are recorded too";
    // Nothing was fed before the second cut, so it saves an empty frame.
    EXPECT_TRUE(frames[1].empty());

    manager.SetRecordState(false);
    manager.OnFrameTick();
    manager.SetSampling(false);
    EXPECT_EQ(recorder.SavedFrames().size(), 2u) << "no cut is recorded after the finish";
    // Each recorded cut clears, appends one record per sensor, and saves. After the finish, a cut
    // still clears but saves nothing.
    const std::vector<std::string> calls = {"devices", "clear",  "append", "append", "append",
                                            "save",    "clear",  "append", "append", "append",
                                            "save",    "finish", "clear"};
    EXPECT_EQ(recorder.Calls(), calls);
    // One text appears at the start and one after each saved cut; the finish leaves a single
    // blank.
    EXPECT_EQ(status.Label2(), (QStringList{"  Record time: 00:00:00", "  Record time: 00:00:00",
                                            "  Record time: 00:00:00", " "}));
}

TEST(PointComputerManagerRecordTime, CountsFiftyMillisecondsPerCut)
{
    struct Case {
        uint32_t cuts;
        const char* text;
    };
    // One cut counts as 50 ms, so 20 cuts make a second and the remainder is dropped. For example,
    // 1199 cuts are 59.95 s and show 00:00:59. Hours are not capped at two digits: 7,200,000 cuts
    // are 360,000 s, which shows as 100 hours.
    const Case cases[] = {
        {0, "  Record time: 00:00:00"},     {19, "  Record time: 00:00:00"},
        {20, "  Record time: 00:00:01"},    {1199, "  Record time: 00:00:59"},
        {1200, "  Record time: 00:01:00"},  {71999, "  Record time: 00:59:59"},
        {72000, "  Record time: 01:00:00"}, {7200000, "  Record time: 100:00:00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cuts);
        EXPECT_EQ(PointComputerManager::RecordTimeText(c.cuts), QString::fromLatin1(c.text));
    }
}

TEST_F(PointComputerManagerTest, EachWindowLengthIsRebuiltFrameByFrameOldestFirst)
{
    FakeLidarProxy* a = Add(kA);
    FakeLidarProxy* b = Add(kB);
    Rebuild();
    struct Rebuilt {
        int index;
        size_t points;
        bool white;
    };
    std::vector<Rebuilt> rebuilt;
    QObject context;
    // As the view does it: each rebuilt frame is taken as soon as it is announced.
    QObject::connect(&manager, &PointComputerManager::MsgUpdateRecomputePoints, &context,
                     [&](int index) {
                         auto frame = TakeNewest();
                         Rebuilt r{index, frame != nullptr ? frame->size() : 0, true};
                         if (frame != nullptr) {
                             for (const auto& p : frame->points) {
                                 r.white = r.white && p.r == 255 && p.g == 255 && p.b == 255;
                             }
                         }
                         rebuilt.push_back(r);
                     });

    for (const int n : {2, 4, 10, 20, 60}) {
        SCOPED_TRACE(n);
        // Reflectivity is set before every round, so the switch to Solid below is always a real
        // change of mode.
        manager.SetColorMode(ColorCodingMode::Reflectivity);
        manager.SetIntegralFrameCount(n);
        EXPECT_EQ(manager.GetIntegralFrameCount(), n);
        manager.SetSampling(true);
        // One frame is fed and then n cuts follow, so the fed frame is the oldest of the n frames
        // in the window.
        Feed({{a, golden::Type2()}, {b, golden::Type0()}});
        for (int cut = 0; cut < n; ++cut) {
            manager.OnFrameTick();
        }
        manager.SetSampling(false);
        std::vector<PclPointDetail> records;
        manager.GetWindowPointDetails(records);
        // 96 points from a's type 2 packet and 100 from b's type 0 packet.
        EXPECT_EQ(records.size(), 196u) << "the fed frame is still in the window of " << n;

        rebuilt.clear();
        manager.SetColorMode(ColorCodingMode::Solid);
        manager.Recompute();
        // After the first n announcements arrive, a further 20 ms is allowed so that any extra
        // announcement would also be caught.
        ASSERT_TRUE(WaitFor([&] { return rebuilt.size() >= static_cast<size_t>(n); }));
        live::RunFor(20);
        ASSERT_EQ(rebuilt.size(), static_cast<size_t>(n));
        for (int k = 1; k <= n; ++k) {
            const Rebuilt& r = rebuilt[static_cast<size_t>(k - 1)];
            EXPECT_EQ(r.index, k);
            // Frames are rebuilt oldest first, so only the first announcement carries the fed
            // points and the rest are empty.
            EXPECT_EQ(r.points, k == 1 ? 196u : 0u) << "the fed frame is the oldest, k = " << k;
            // All-white points show that each rebuilt frame used the Solid mode set just before
            // the recompute.
            EXPECT_TRUE(r.white) << "rebuilt with the new colour mode, k = " << k;
        }
    }
}

TEST_F(PointComputerManagerTest, WithoutSensorsARecomputeAnnouncesTheWholeWindowAtOnce)
{
    QSignalSpy spy(&manager, &PointComputerManager::MsgUpdateRecomputePoints);
    // With no sensors there are no workers, and the announcements come at once for indices 1 up to
    // the window length: 1 and 2 at first, then 1 to 4 after the length is set to 4.
    manager.Recompute();
    manager.SetIntegralFrameCount(4);
    manager.Recompute();
    ASSERT_EQ(spy.count(), 6);
    const int want[] = {1, 2, 1, 2, 3, 4};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(spy.at(i).at(0).toInt(), want[i]);
    }
    manager.SetCalibrating(true);
    manager.Recompute();
    // No announcement is made while calibrating, even with no sensors.
    EXPECT_EQ(spy.count(), 6) << "nothing while calibrating";
}

TEST_F(PointComputerManagerTest, TheMapFollowsTheProxiesAndAChangeEmptiesTheRing)
{
    FakeLidarProxy* a = Add(kA);
    FakeLidarProxy* b = Add(kB);
    Rebuild();
    manager.SetSampling(true);
    Feed({{a, golden::Type2()}, {b, golden::Type0()}});
    manager.OnFrameTick();
    // The same ids are given again, so the map and the ring stay as they were.
    Rebuild();
    auto kept = TakeNewest();
    ASSERT_NE(kept, nullptr) << "the same ids change nothing";
    EXPECT_EQ(kept->size(), 196u);
    manager.OnFrameTick();
    StopSampling(a);

    FakeLidarProxy* c = Add(kC);
    proxies.RemoveProxy(kA);
    // The id list has changed, so workers are rebuilt and the ring is emptied.
    Rebuild();
    EXPECT_EQ(TakeNewest(), nullptr) << "a changed list empties the ring";
    QStringList shown;
    manager.GetEnabledLidarIds(shown);
    EXPECT_EQ(shown, (QStringList{kB, kC}));

    manager.SetSampling(true);
    Feed({{b, golden::Type0()}, {c, golden::Type2()}});
    manager.OnFrameTick();
    manager.SetSampling(false);
    int slot = -1;
    auto first = TakeNewest(&slot);
    ASSERT_NE(first, nullptr);
    // The ring restarts at slot 0 after it is emptied.
    EXPECT_EQ(slot, 0) << "the ring starts over at slot 0";
    EXPECT_EQ(first->size(), 196u);
    std::vector<PclPointDetail> records;
    manager.GetWindowPointDetails(records);
    ASSERT_EQ(records.size(), 196u);
    // Indices are assigned anew: kB now gets 0 and kC gets 1.
    EXPECT_EQ(records.front().device_index, 0) << "indices given anew in id order";
    EXPECT_EQ(records.back().device_index, 1);
}

TEST_F(PointComputerManagerTest, SensorIdColoursReachEveryWorkerAndLaterOnes)
{
    FakeLidarProxy* a = Add(kA);
    FakeLidarProxy* b = Add(kB);
    Rebuild();
    manager.SetColorMode(ColorCodingMode::SensorId);
    // The colours are set while only two sensors exist; c, built later, must still receive the
    // third colour.
    manager.SetLidarIdColors({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    FakeLidarProxy* c = Add(kC);
    Rebuild();

    manager.SetSampling(true);
    Feed({{a, golden::Type0()}, {b, golden::Type0()}, {c, golden::Type0()}});
    manager.OnFrameTick();
    manager.SetSampling(false);
    auto frame = TakeNewest();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->size(), 300u);
    const uint8_t want[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (size_t i = 0; i < 300; ++i) {
        const pcl::PointXYZRGBA& p = frame->points[i];
        // Each type 0 packet gives 100 points, so i / 100 picks the sensor in id order.
        const uint8_t* rgb = want[i / 100];
        ASSERT_EQ(p.r, rgb[0]) << i;
        ASSERT_EQ(p.g, rgb[1]) << i;
        ASSERT_EQ(p.b, rgb[2]) << i;
    }
}

TEST_F(PointComputerManagerTest, HighlightAndCalibrationTargetsFollowTheLists)
{
    FakeLidarProxy* a = Add(kA);
    FakeLidarProxy* b = Add(kB);
    Rebuild();
    manager.SetSampling(true);
    struct HighlightCase {
        QStringList ids;
        uint8_t alphaA;
        uint8_t alphaB;
    };
    // Listed sensors keep alpha 255 and the others drop to 30. An empty list leaves every sensor
    // at 255.
    const HighlightCase highlights[] = {
        {{kB}, 30, 255}, {{}, 255, 255}, {{kA}, 255, 30}, {{kA, kB}, 255, 255}};
    for (const HighlightCase& h : highlights) {
        SCOPED_TRACE(h.ids.join(',').toStdString());
        manager.SetHighlightedLidars(h.ids);
        Feed({{a, golden::Type0()}, {b, golden::Type0()}});
        manager.OnFrameTick();
        auto frame = TakeNewest();
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->size(), 200u);
        // Point 0 comes from a and point 199 from b, because points are ordered by id.
        EXPECT_EQ(frame->points[0].a, h.alphaA);
        EXPECT_EQ(frame->points[199].a, h.alphaB);
    }

    QSignalSpy calibrated(&manager, &PointComputerManager::MsgUpdateCalibratingPoints);
    manager.GenerateCalibratingPoints();
    live::RunFor(50);
    // Calibrating clouds are not generated while sampling.
    EXPECT_EQ(calibrated.count(), 0) << "nothing while sampling";
    manager.SetSampling(false);

    manager.SetCalibrating(true);
    EXPECT_TRUE(manager.IsCalibrating());
    struct TargetCase {
        const char* why;
        std::function<void()> act;
        bool redA;
        bool redB;
    };
    // Turning calibration on for listed sensors marks them red (green 0); turning it off for
    // listed sensors marks the others red. Switching calibration off clears both and also ends
    // calibrating.
    const TargetCase targets[] = {
        {"listed with on", [&] { manager.SetCalibratingLidars({kA}, true); }, true, false},
        {"listed with off", [&] { manager.SetCalibratingLidars({kA}, false); }, false, true},
        {"calibration off clears", [&] { manager.SetCalibrating(false); }, false, false}};
    for (const TargetCase& t : targets) {
        SCOPED_TRACE(t.why);
        t.act();
        calibrated.clear();
        manager.GenerateCalibratingPoints();
        ASSERT_TRUE(WaitFor([&] { return calibrated.count() == 2; }));
        QStringList ids{calibrated.at(0).at(0).toString(), calibrated.at(1).at(0).toString()};
        ids.sort();
        EXPECT_EQ(ids, (QStringList{kA, kB}));
        // The second argument of the two announcements is 1 and then 2, in the order they arrive.
        EXPECT_EQ(calibrated.at(0).at(1).toInt(), 1);
        EXPECT_EQ(calibrated.at(1).at(1).toInt(), 2);
        for (const auto& [id, red] : {std::make_pair(kA, t.redA), std::make_pair(kB, t.redB)}) {
            FrameCloudPoints cloud;
            manager.GetCalibratingCloud(id, cloud);
            // Each sensor's calibrating cloud holds all 200 records of the window, not only that
            // sensor's own.
            ASSERT_EQ(cloud.size(), 200u) << "every record of the window";
            EXPECT_EQ(cloud.points[0].r, 255);
            EXPECT_EQ(cloud.points[0].g, red ? 0 : 255) << id.toStdString();
        }
    }
    EXPECT_FALSE(manager.IsCalibrating());

    manager.SetCalibrating(true);
    calibrated.clear();
    manager.Recompute();
    ASSERT_TRUE(WaitFor([&] { return calibrated.count() == 2; }))
        << "a recompute while calibrating rebuilds the calibrating clouds";
    FrameCloudPoints unknown;
    unknown.push_back(pcl::PointXYZRGBA());
    // An unknown id empties the output instead of leaving its contents.
    manager.GetCalibratingCloud(QStringLiteral("none"), unknown);
    EXPECT_TRUE(unknown.empty());
}

TEST_F(PointComputerManagerTest, PosesAndSavedPointsComeFromTheWorkers)
{
    ExtrinsicPose untouched{9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    // With no sensors the lookup fails with -1 and leaves the pose untouched.
    EXPECT_EQ(manager.GetLidarExtrinsic(kA, untouched), -1);
    EXPECT_EQ(untouched, (ExtrinsicPose{9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f}));
    // With no sensors there is nothing to save, and the recorder is not called.
    EXPECT_EQ(manager.UpdatePointsToSaver(), -1);
    EXPECT_TRUE(recorder.Calls().empty()) << "the recorder's points stay as they were";

    FakeLidarProxy* a = Add(kA);
    FakeLidarProxy* b = Add(kB);
    Rebuild();
    const ExtrinsicPose toolPose{0.0f, 0.0f, 90.0f, 1.0f, 0.0f, 0.0f};
    const ExtrinsicPose devicePose{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    b->SetPose(devicePose);
    // This signal reloads each worker's pose from its proxy, so b takes devicePose.
    emit proxies.MsgLidarProxyExtrinsicChanged();
    manager.SetLidarExtrinsic(kA, toolPose);
    // An unknown id is ignored: no entry appears for it below.
    manager.SetLidarExtrinsic(QStringLiteral("none"), devicePose);
    ExtrinsicPose pose;
    EXPECT_EQ(manager.GetLidarExtrinsic(kA, pose), 1);
    EXPECT_EQ(pose, toolPose);
    QMap<QString, ExtrinsicPose> poses;
    poses.insert(QStringLiteral("stale"), ExtrinsicPose());
    // The map is replaced rather than merged, so the stale entry disappears.
    manager.GetAllLidarExtrinsics(poses);
    EXPECT_EQ(poses.keys(), (QStringList{kA, kB}));
    EXPECT_EQ(poses.value(kB), devicePose) << "reloaded from the proxy";

    manager.SetSampling(true);
    Feed({{a, golden::Type2()}, {b, golden::Type0()}});
    manager.OnFrameTick();
    manager.SetSampling(false);
    // The window is handed to the recorder with the tool-set pose applied to a.
    EXPECT_EQ(manager.UpdatePointsToSaver(), 1);
    const std::vector<PclPointDetail> saved = recorder.LastPoints();
    ASSERT_EQ(saved.size(), 196u);
    // The first type 2 point lies at (1, -2, 0.5) m; yaw 90 degrees and 1 m along x move it.
    EXPECT_NEAR(saved[0].x, 3.0f, 1e-5f);
    // Rotating (1, -2) by 90 degrees gives (2, 1); moving 1 m along x then gives (3, 1).
    EXPECT_NEAR(saved[0].y, 1.0f, 1e-5f);
    // The last record is b's, with device index 1, since b's points follow a's.
    EXPECT_EQ(saved[196 - 1].device_index, 1);
}

}  // namespace
