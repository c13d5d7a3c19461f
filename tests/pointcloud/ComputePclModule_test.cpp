#include "pointcloud/ComputePclModule.h"

#include <gtest/gtest.h>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FakeRecorder.h"
#include "StreamingLidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "golden_packets.h"
#include "live_fixture.h"
#include "pointcloud/PointComputerManager.h"
#include "pointcloud/PointComputerTask.h"

namespace {

using live::RunFor;
using live::WaitFor;

constexpr int kFrameMs = 50;
constexpr size_t kType2Points = 96;
constexpr size_t kType2Record = 1 + 1362;  // device index, then the packet

// The process's resident memory in MiB, from /proc/self/status.
double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

int ThreadCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

class ComputePclModuleTest : public testing::Test {
protected:
    StreamingLidarProxy* Add(const QString& code, double packetsPerSecond)
    {
        auto proxy = std::make_unique<StreamingLidarProxy>(code, golden::Type2(), packetsPerSecond);
        StreamingLidarProxy* raw = proxy.get();
        proxies.InsertProxy(std::move(proxy));
        return raw;
    }

    live::StatusTexts status;
    LidarProxyManager proxies;
    FakeRecorder recorder;
};

// Takes every frame the module announces, as the view does, and counts what it got.
struct FrameReader {
    explicit FrameReader(ComputePclModule& module)
    {
        QObject::connect(&module, &ComputePclModule::MsgUpdatePointFrame, &context, [&] {
            ++announced;
            FrameCloud cloud;
            int index = -1;
            if (module.TakeFrameCloud(cloud, index) == 1) {
                ++taken;
                points += cloud->size();
                module.ReleaseFrameCloud(index);
            }
        });
    }
    QObject context;
    int announced = 0;
    int taken = 0;
    size_t points = 0;
};

TEST_F(ComputePclModuleTest, AboutTwentyFramesASecondReachTheRingWhileSampling)
{
    // Two sensors of 48,000 points/s each.
    StreamingLidarProxy* a = Add(QStringLiteral("1PQX0001"), 500);
    StreamingLidarProxy* b = Add(QStringLiteral("2PQX0002"), 500);
    ComputePclModule module(&proxies, &recorder);
    EXPECT_EQ(ComputePclModule::GetInstance(), &module);
    emit proxies.MsgLidarProxyChanged();
    FrameReader reader(module);

    module.SetRecordState(true);
    QElapsedTimer clock;
    clock.start();
    module.StartSampling();
    RunFor(2000);
    module.StopSampling();
    const qint64 sampledMs = clock.elapsed();
    RunFor(300);
    const int announced = reader.announced;
    RunFor(300);
    EXPECT_EQ(reader.announced, announced) << "no cut once sampling stopped";

    // Every cut went to the recorder while recording, about one per 50 ms. A cut whose
    // announcement finds the one before still waiting announces nothing more.
    const size_t saved = recorder.SavedFrames().size();
    const double expected = static_cast<double>(sampledMs) / kFrameMs;
    EXPECT_GE(static_cast<double>(saved), expected * 0.5);
    EXPECT_LE(static_cast<double>(saved), expected + 3);
    EXPECT_GE(announced, 1);
    EXPECT_LE(static_cast<size_t>(announced), saved);
    EXPECT_GE(reader.taken, 1);
    EXPECT_GT(reader.points, 0u);
    EXPECT_EQ(reader.points % kType2Points, 0u);
    EXPECT_LE(reader.points, (a->Sent() + b->Sent()) * kType2Points);

    // The status bar counted every recorded cut.
    ASSERT_FALSE(status.Label2().isEmpty());
    EXPECT_EQ(status.Label2().front(), QStringLiteral("  Record time: 00:00:00"));
    EXPECT_EQ(status.Label2().back(),
              PointComputerManager::RecordTimeText(static_cast<uint32_t>(saved)));
    const size_t recordedBytes = recorder.Bytes().size();
    EXPECT_EQ(recordedBytes % kType2Record, 0u);
    EXPECT_GT(recordedBytes, 0u);
    EXPECT_LE(recordedBytes, (a->Sent() + b->Sent()) * kType2Record);

    // A stop keeps the window and the record state: sampling again records on.
    const FrameCloud window = MakeFrameCloud();
    module.GetWindowCloud(window);
    EXPECT_GT(window->size(), 0u);
    module.StartSampling();
    ASSERT_TRUE(WaitFor([&] { return recorder.SavedFrames().size() >= saved + 3; }));
    module.StopSampling();
    RunFor(200);
    const std::vector<std::string> calls = recorder.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "devices"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "finish"), 0);
    EXPECT_EQ(status.Label2().back(), PointComputerManager::RecordTimeText(
                                          static_cast<uint32_t>(recorder.SavedFrames().size())));
    module.SetRecordState(false);
    EXPECT_EQ(recorder.Calls().back(), "finish");
}

// The view stops taking frames for 2 s while it holds one (as a slow draw would): the sensors
// stream on, and nothing piles up for it. Memory stays within what the frames may hold, the
// writer passes over the held slot, one announcement waits instead of forty, and frames come
// again as soon as the view does.
TEST_F(ComputePclModuleTest, AStalledReaderFindsTheNewestFrameAndNoBacklog)
{
    constexpr int kStallMs = 2000;
    constexpr int kSensors = 3;
    for (int i = 0; i < kSensors; ++i) {
        Add(QStringLiteral("%1PQX000%1").arg(i + 1), 2500);  // 240,000 points/s each
    }
    ComputePclModule module(&proxies, &recorder);
    emit proxies.MsgLidarProxyChanged();

    int announced = 0;
    int taken = 0;
    int announcedAfterStall = -1;
    bool stalled = false;
    size_t minCapacity = SIZE_MAX;
    double residentBeforeStall = 0.0;
    double residentAfterStall = 0.0;
    QObject context;
    QObject::connect(&module, &ComputePclModule::MsgUpdatePointFrame, &context, [&] {
        ++announced;
        FrameCloud cloud;
        int index = -1;
        if (module.TakeFrameCloud(cloud, index) != 1) {
            return;
        }
        ++taken;
        minCapacity = std::min(minCapacity, cloud->points.capacity());
        if (!stalled && taken == 5) {
            stalled = true;
            residentBeforeStall = ResidentMiB();
            QThread::msleep(kStallMs);
            residentAfterStall = ResidentMiB();
            // Whatever was announced during the stall is waiting now.
            const int before = announced;
            QCoreApplication::processEvents();
            announcedAfterStall = announced - before;
        }
        module.ReleaseFrameCloud(index);
    });

    module.StartSampling();
    ASSERT_TRUE(WaitFor([&] { return stalled; }));
    const int takenAfterStall = taken;
    ASSERT_TRUE(WaitFor([&] { return taken >= takenAfterStall + 5; })) << "frames resume";
    module.StopSampling();
    RunFor(200);

    EXPECT_GE(announcedAfterStall, 0);
    EXPECT_LE(announcedAfterStall, 2) << "one announcement waits, not one per tick";
    const LiveDropCounts drops = module.DropCounts();
    EXPECT_EQ(drops.framesUnpublished, 0u) << "the held slot did not stop the writer";
    EXPECT_GT(drops.framesSkipped, 0u);
    EXPECT_GT(drops.pointsInDroppedFrames, 0u);
    // Three sensors' frames of the window and the ring's slots hold at most ~100 MiB between
    // them; a queue of what the stall left behind would hold more.
    EXPECT_LT(residentAfterStall - residentBeforeStall, 128.0);
    std::vector<PclPointDetail> window;
    module.GetWindowPointDetails(window);
    EXPECT_LE(window.size(), kSensors * 2 * PointComputerTask::kFrameRecordLimit);
    // Every slot was given room for the biggest frame before the first cut, so no cut pays for
    // growing one.
    EXPECT_GE(minCapacity, kSensors * PointComputerTask::kFrameRecordLimit);
}

TEST_F(ComputePclModuleTest, StoppingLeavesNoThreadRunning)
{
    const int before = ThreadCount();
    {
        auto module = std::make_unique<ComputePclModule>(&proxies, &recorder);
        Add(QStringLiteral("1PQX0001"), 2500);
        Add(QStringLiteral("2PQX0002"), 2500);
        Add(QStringLiteral("3PQX0003"), 2500);
        emit proxies.MsgLidarProxyChanged();
        EXPECT_TRUE(WaitFor([&] { return ThreadCount() == before + 4; }))
            << "the frame timer and one worker per sensor";

        ComputePclModule second(&proxies, &recorder);
        EXPECT_EQ(ComputePclModule::GetInstance(), module.get());
        EXPECT_EQ(ThreadCount(), before + 4) << "a second module starts no thread";

        FrameReader reader(*module);
        module->StartSampling();
        ASSERT_TRUE(WaitFor([&] { return reader.points > 0; }));
        // Ended while sampling: the timer, the workers and their pulls all stop.
    }
    EXPECT_EQ(ComputePclModule::GetInstance(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == before; }));
}

}  // namespace
