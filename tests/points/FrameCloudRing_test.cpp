#include "points/FrameCloudRing.h"

#include <gtest/gtest.h>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

// A frame is told apart by its size: frame f holds f points, each with x = f.
void FillFrame(FrameCloudPoints& cloud, int f)
{
    for (int i = 0; i < f; ++i) {
        pcl::PointXYZRGBA p;
        p.x = static_cast<float>(f);
        cloud.push_back(p);
    }
}

bool PublishFrame(FrameCloudRing& ring, int f)
{
    return ring.Publish([f](FrameCloudPoints& cloud) { FillFrame(cloud, f); });
}

// Takes the newest frame and releases it at once: its size, or -1 when the take fails.
int TakeSize(FrameCloudRing& ring, int* slot = nullptr)
{
    FrameCloud cloud;
    int index = -1;
    if (ring.TakeFrameCloud(cloud, index) != 1) {
        return -1;
    }
    const int size = static_cast<int>(cloud->size());
    EXPECT_EQ(cloud->width, static_cast<uint32_t>(size));
    EXPECT_EQ(cloud->height, 1u);
    ring.ReleaseFrameCloud(index);
    if (slot != nullptr) {
        *slot = index;
    }
    return size;
}

TEST(FrameCloudRing, TheReaderGetsEachNewFrameOnceInSlotOrder)
{
    FrameCloudRing ring;
    EXPECT_EQ(TakeSize(ring), -1) << "nothing published yet";
    for (int f = 1; f <= 7; ++f) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(PublishFrame(ring, f));
        int slot = -1;
        EXPECT_EQ(TakeSize(ring, &slot), f);
        EXPECT_EQ(slot, (f - 1) % FrameCloudRing::kSlotCount);
        EXPECT_EQ(TakeSize(ring), -1) << "a frame taken before is never handed out again";
    }
    EXPECT_EQ(ring.SkippedCount(), 0u);
}

TEST(FrameCloudRing, AReaderThatFallsBehindGetsTheNewestFrame)
{
    FrameCloudRing ring;
    for (int f = 1; f <= 3; ++f) {
        ASSERT_TRUE(PublishFrame(ring, f));
    }
    EXPECT_EQ(TakeSize(ring), 3);
    EXPECT_EQ(ring.SkippedCount(), 2u);
    EXPECT_EQ(ring.SkippedPoints(), 1u + 2);
    EXPECT_EQ(TakeSize(ring), -1);
}

TEST(FrameCloudRing, AReaderHoldingASlotMakesTheWriterPassOverIt)
{
    FrameCloudRing ring;
    ASSERT_TRUE(PublishFrame(ring, 1));
    FrameCloud held;
    int heldSlot = -1;
    ASSERT_EQ(ring.TakeFrameCloud(held, heldSlot), 1);
    ASSERT_EQ(heldSlot, 0);
    EXPECT_EQ(ring.TakeFrameCloud(held, heldSlot), -1) << "one frame at a time";

    // The writer comes round to the slot the reader holds and writes the next one instead:
    // frame 6 replaces frame 2 in slot 1, frame 7 frame 3 in slot 2.
    for (int f = 2; f <= 7; ++f) {
        ASSERT_TRUE(PublishFrame(ring, f)) << f;
    }
    EXPECT_EQ(ring.UnpublishedCount(), 0u);
    EXPECT_EQ(held->size(), 1u) << "the held frame stays as it was";
    ring.ReleaseFrameCloud(heldSlot);
    ring.ReleaseFrameCloud(heldSlot);  // a second release of the same take does nothing

    int slot = -1;
    EXPECT_EQ(TakeSize(ring, &slot), 7) << "the newest frame, not one from a queue";
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(ring.SkippedCount(), 5u);
    EXPECT_EQ(ring.SkippedPoints(), 2u + 3 + 4 + 5 + 6);
    ASSERT_TRUE(PublishFrame(ring, 8));
    EXPECT_EQ(TakeSize(ring, &slot), 8);
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(ring.SkippedCount(), 5u);
}

TEST(FrameCloudRing, AFrameBeingWrittenIsNeverHandedOut)
{
    FrameCloudRing ring;
    ASSERT_TRUE(PublishFrame(ring, 1));
    std::promise<void> halfWritten;
    std::promise<void> goOn;
    std::shared_future<void> goOnFuture = goOn.get_future().share();
    std::thread writer([&] {
        ring.Publish([&](FrameCloudPoints& cloud) {
            FillFrame(cloud, 2);
            halfWritten.set_value();
            goOnFuture.wait();
            FillFrame(cloud, 1);
        });
    });
    halfWritten.get_future().wait();
    EXPECT_EQ(TakeSize(ring), 1) << "the last complete frame while the next is written";
    goOn.set_value();
    writer.join();
    EXPECT_EQ(TakeSize(ring), 3);
}

TEST(FrameCloudRing, ResetEmptiesEverySlotAndStartsAtSlotZero)
{
    FrameCloudRing ring;
    for (int f = 1; f <= 3; ++f) {
        ASSERT_TRUE(PublishFrame(ring, f));
    }
    ring.Reset(1000);
    EXPECT_EQ(TakeSize(ring), -1) << "no frame from before the reset";
    ASSERT_TRUE(PublishFrame(ring, 4));
    int slot = -1;
    EXPECT_EQ(TakeSize(ring, &slot), 4);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(ring.SkippedCount(), 0u) << "frames emptied by the reset were not skipped";
    EXPECT_EQ(ring.SkippedPoints(), 0u);
}

}  // namespace

TEST(FrameCloudRing, PreparedRoomKeepsTheFrameThatWaitsAndTheOneTheReaderHolds)
{
    FrameCloudRing ring;
    ASSERT_TRUE(PublishFrame(ring, 3));
    // The reader takes and releases in its own thread, as the slot's lock wants; it lets go a
    // moment after the room is being prepared, which waits for the held slot meanwhile.
    FrameCloud held;
    int heldSlot = -1;
    int taken = 0;
    std::promise<void> tookIt;
    std::promise<void> preparing;
    std::thread reader([&] {
        taken = ring.TakeFrameCloud(held, heldSlot);
        tookIt.set_value();
        preparing.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ring.ReleaseFrameCloud(heldSlot);
    });
    tookIt.get_future().wait();
    const bool published = PublishFrame(ring, 4);  // waits in slot 1

    constexpr size_t kRoom = 20000;
    preparing.set_value();
    ring.PrepareRoom(kRoom);
    reader.join();
    ASSERT_EQ(taken, 1);
    ASSERT_TRUE(published);
    EXPECT_EQ(held->size(), 3u) << "the reader's cloud stays whole";
    EXPECT_EQ(TakeSize(ring), 4) << "the waiting frame keeps its points";

    // Every slot publishes a frame of the prepared size without moving its points.
    for (int f = 0; f < FrameCloudRing::kSlotCount; ++f) {
        const pcl::PointXYZRGBA* before = nullptr;
        ASSERT_TRUE(ring.Publish([&](FrameCloudPoints& cloud) {
            before = cloud.points.data();
            cloud.points.resize(kRoom);
        }));
        FrameCloud cloud;
        int index = -1;
        ASSERT_EQ(ring.TakeFrameCloud(cloud, index), 1);
        EXPECT_EQ(cloud->points.data(), before) << "slot " << index << " had to grow";
        EXPECT_EQ(cloud->size(), kRoom);
        ring.ReleaseFrameCloud(index);
    }
}
