#include "pointcloud/ComputePclModule.h"

#include <gtest/gtest.h>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// A sanitizer's heap, as GCC and clang each say it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUEND_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUEND_SANITIZER_HEAP 1
#endif
#endif

#if defined(QUEND_SANITIZER_HEAP)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using live::RunFor;
using live::WaitFor;

constexpr int kFrameMs = 50;
constexpr size_t kType2Points = 96;
constexpr size_t kType2Record = 1 + 1362;  // device index, then the packet

// Bytes the heap has handed out and not taken back: the sanitizer's allocator's count in a
// sanitized build, whose shadow memory would swell the resident size, else glibc's. Unlike the
// resident size it does not grow as reserved room is first written.
int64_t HeapBytesInUse()
{
#if defined(QUEND_SANITIZER_HEAP)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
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

// Every tick of the frame timer while sampling cuts one frame, recorded while recording. How
// many ticks come in a while is the machine's business (a loaded or instrumented one runs late
// ticks together), so the cuts are counted against the ticks the timer fired, and against the
// 50 ms it never ticks faster than.
TEST_F(ComputePclModuleTest, AboutTwentyFramesASecondReachTheRingWhileSampling)
{
    constexpr uint64_t kTicks = 10;
    // Two sensors of 48,000 points/s each.
    StreamingLidarProxy* a = Add(QStringLiteral("1PQX0001"), 500);
    StreamingLidarProxy* b = Add(QStringLiteral("2PQX0002"), 500);
    ComputePclModule module(&proxies, &recorder);
    EXPECT_EQ(ComputePclModule::GetInstance(), &module);
    emit proxies.MsgLidarProxyChanged();
    FrameReader reader(module);
    const auto savedFrames = [&] { return recorder.SavedFrames().size(); };
    // The status bar shows the record time of the frames recorded; its texts pass the GUI
    // thread's queue, and a cut that was running at a stop prints after it.
    const auto showsRecordTime = [&] {
        return WaitFor([&] {
            return !status.Label2().isEmpty() &&
                   status.Label2().back() ==
                       PointComputerManager::RecordTimeText(static_cast<uint32_t>(savedFrames()));
        });
    };

    module.SetRecordState(true);
    QElapsedTimer clock;
    clock.start();
    module.StartSampling();
    ASSERT_TRUE(WaitFor([&] { return module.FrameTicks() >= kTicks; }, 3 * live::kWaitMs));
    const uint64_t ticksBeforeStop = module.FrameTicks();
    module.StopSampling();
    // A tick counted after this found sampling stopped: its cut closes nothing.
    const uint64_t ticksAtStop = module.FrameTicks();
    const qint64 sampledMs = clock.elapsed();
    // The cut of the last tick before the stop may still run, or find sampling stopped.
    EXPECT_TRUE(WaitFor([&] { return savedFrames() + 1 >= ticksBeforeStop; }))
        << savedFrames() << " frames recorded of " << ticksBeforeStop << " ticks";
    RunFor(300);
    const int announced = reader.announced;
    const uint64_t ticks = module.FrameTicks();
    const size_t saved = savedFrames();
    EXPECT_LE(saved, ticksAtStop) << "no cut once sampling stopped";
    EXPECT_LE(saved, static_cast<uint64_t>(sampledMs / kFrameMs) + 3);
    // The stop reaches the timer through its thread's queue, behind at most a tick.
    EXPECT_LE(ticks, ticksAtStop + 2) << "the stop disconnects the frame cut";

    // A tick whose announcement finds the one before still waiting announces nothing more.
    EXPECT_GE(announced, 1);
    EXPECT_LE(static_cast<uint64_t>(announced), ticks);
    EXPECT_GE(reader.taken, 1);
    EXPECT_GT(reader.points, 0u);
    EXPECT_EQ(reader.points % kType2Points, 0u);
    EXPECT_LE(reader.points, (a->Sent() + b->Sent()) * kType2Points);

    // The status bar counted every recorded cut.
    ASSERT_FALSE(status.Label2().isEmpty());
    EXPECT_EQ(status.Label2().front(), QStringLiteral("  Record time: 00:00:00"));
    EXPECT_TRUE(showsRecordTime())
        << status.Label2().back().toStdString() << " after " << savedFrames() << " recorded cuts";
    const size_t recordedBytes = recorder.Bytes().size();
    EXPECT_EQ(recordedBytes % kType2Record, 0u);
    EXPECT_GT(recordedBytes, 0u);
    EXPECT_LE(recordedBytes, (a->Sent() + b->Sent()) * kType2Record);

    // A stop keeps the window and the record state: sampling again records on.
    const FrameCloud window = MakeFrameCloud();
    module.GetWindowCloud(window);
    EXPECT_GT(window->size(), 0u);
    module.StartSampling();
    ASSERT_TRUE(WaitFor([&] { return savedFrames() >= saved + 3; }));
    module.StopSampling();
    RunFor(200);
    const std::vector<std::string> calls = recorder.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "devices"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "finish"), 0);
    EXPECT_TRUE(showsRecordTime())
        << status.Label2().back().toStdString() << " after " << savedFrames() << " recorded cuts";
    module.SetRecordState(false);
    EXPECT_EQ(recorder.Calls().back(), "finish");
}

// The view stops taking frames while it holds one, for 2 s and ten ticks of the frame timer at
// least (as a slow draw would): the sensors stream on, and nothing piles up for it. The heap
// does not grow with the stall, the writer passes over the held slot, one announcement waits
// instead of one per tick, and frames come again as soon as the view does.
TEST_F(ComputePclModuleTest, AStalledReaderFindsTheNewestFrameAndNoBacklog)
{
    constexpr int kStallMs = 2000;
    constexpr uint64_t kStallTicks = 10;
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
    uint64_t stallTicks = 0;
    size_t minCapacity = SIZE_MAX;
    int64_t heapBeforeStall = 0;
    int64_t heapAfterStall = 0;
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
            heapBeforeStall = HeapBytesInUse();
            const uint64_t ticksBefore = module.FrameTicks();
            QElapsedTimer stall;
            stall.start();
            while (
                (stall.elapsed() < kStallMs || module.FrameTicks() < ticksBefore + kStallTicks) &&
                stall.elapsed() < 3 * live::kWaitMs) {
                QThread::msleep(10);
            }
            stallTicks = module.FrameTicks() - ticksBefore;
            heapAfterStall = HeapBytesInUse();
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

    ASSERT_GE(stallTicks, kStallTicks);
    EXPECT_GE(announcedAfterStall, 0);
    EXPECT_LE(announcedAfterStall, 2)
        << "one announcement waits, not one per tick of the " << stallTicks;
    const LiveDropCounts drops = module.DropCounts();
    EXPECT_EQ(drops.framesUnpublished, 0u) << "the held slot did not stop the writer";
    EXPECT_GT(drops.framesSkipped, 0u);
    EXPECT_GT(drops.pointsInDroppedFrames, 0u);
    // The frames of the window and the ring's slots had all their room before the stall, so the
    // heap grows by less than one sensor's frame; keeping what the stall passed over (counted in
    // points above) would take many such frames.
    constexpr int64_t kOneFrameBytes =
        PointComputerTask::kFrameRecordLimit * (sizeof(PclPointDetail) + sizeof(pcl::PointXYZRGBA));
    EXPECT_LT(heapAfterStall - heapBeforeStall, kOneFrameBytes);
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
