#include "points/PointFrameRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Marks a frame's filling half with one record whose index is the mark.
void Mark(PointFrame* frame, uint32_t mark)
{
    PclPointDetail r;
    r.index = mark;
    frame->Filling().records.push_back(r);
}

// The mark of each window frame's finished half, oldest first; 0 for an empty half.
std::vector<uint32_t> Window(const PointFrameRing& ring)
{
    std::vector<uint32_t> marks;
    for (int32_t k = 0; k < ring.Size(); ++k) {
        const auto& records = ring.WindowFrame(k)->Finished().records;
        marks.push_back(records.empty() ? 0 : records.front().index);
    }
    return marks;
}

TEST(PointFrame, SwapMakesTheFillingHalfFinishedAndEmptiesTheOther)
{
    PointFrame frame;
    Mark(&frame, 1);
    frame.SwapBuffers();
    ASSERT_EQ(frame.Finished().records.size(), 1u);
    EXPECT_TRUE(frame.Filling().records.empty());
    const PclPointDetail* storage = frame.Finished().records.data();
    Mark(&frame, 2);
    frame.SwapBuffers();
    EXPECT_EQ(frame.Finished().records.front().index, 2u);
    EXPECT_TRUE(frame.Filling().records.empty());
    // The emptied half keeps its room: its storage is the one that held mark 1.
    EXPECT_GE(frame.Filling().records.capacity(), 1u);
    Mark(&frame, 3);
    EXPECT_EQ(frame.Filling().records.data(), storage);
}

TEST(PointFrameRing, CutsMoveThroughTheWindowOldestFirst)
{
    PointFrameRing ring;
    EXPECT_EQ(ring.Current(), nullptr);
    ring.Resize(3);
    ASSERT_EQ(ring.Size(), 3);
    EXPECT_EQ(ring.PoolCount(), 3);
    PointFrame* start = ring.Current();
    EXPECT_EQ(start, ring.First());
    for (uint32_t mark = 1; mark <= 4; ++mark) {
        Mark(ring.Current(), mark);
        ring.Advance();
        EXPECT_EQ(ring.LastClosed()->Finished().records.front().index, mark);
    }
    // Frames 2, 3, 4 make the window; frame 1 was overwritten by 4.
    EXPECT_EQ(Window(ring), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(ring.WindowFrame(3), nullptr);
    EXPECT_EQ(ring.WindowFrame(-1), nullptr);
    ring.Advance();
    ring.Advance();
    EXPECT_EQ(ring.Current(), start);
}

TEST(PointFrameRing, SmallerWindowsKeepThePoolUntilTrimmed)
{
    PointFrameRing ring;
    ring.Resize(4);
    PointFrame* first = ring.First();
    ring.Resize(2);
    EXPECT_EQ(ring.Size(), 2);
    EXPECT_EQ(ring.PoolCount(), 4);
    EXPECT_EQ(ring.First(), first);
    EXPECT_EQ(ring.Current(), first);
    EXPECT_EQ(first->Next()->Next(), first);
    EXPECT_EQ(first->Previous(), first->Next());

    ring.Trim();
    EXPECT_EQ(ring.PoolCount(), 2);
    ring.Resize(5);
    EXPECT_EQ(ring.PoolCount(), 5);
    EXPECT_EQ(ring.First(), first);  // the pool keeps its order

    ring.Resize(0);
    EXPECT_EQ(ring.Size(), 0);
    EXPECT_EQ(ring.Current(), nullptr);
    EXPECT_EQ(ring.LastClosed(), nullptr);
    EXPECT_EQ(ring.WindowFrame(0), nullptr);
    ring.Advance();  // nothing to close
    ring.Trim();
    EXPECT_EQ(ring.PoolCount(), 0);
}

TEST(PointFrameRing, ResizeKeepsContentsAndClearFramesEmptiesBothHalves)
{
    PointFrameRing ring;
    ring.Resize(2);
    Mark(ring.Current(), 1);
    ring.Advance();
    Mark(ring.Current(), 2);
    ring.Resize(2);  // same size: nothing changes
    EXPECT_EQ(Window(ring), (std::vector<uint32_t>{0, 1}));
    ring.ClearFrames();
    EXPECT_EQ(Window(ring), (std::vector<uint32_t>{0, 0}));
    EXPECT_TRUE(ring.Current()->Filling().records.empty());
}

}  // namespace
