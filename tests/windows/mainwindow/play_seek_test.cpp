/*
 * Tests the free functions of play_seek.h on fixed numbers: seek targets kept inside the file,
 * whether a slider drag seeks, the mapping from combo indices to frame windows and speeds, and the
 * text of a play time.
 */
#include "windows/mainwindow/play_seek.h"

#include <gtest/gtest.h>

namespace {

// A 100-frame file played with a window of 10 frames.
TEST(PlaySeekTest, SeeksStayInsideTheFile)
{
    constexpr int kFrames = 100;
    constexpr int kWindow = 10;
    // 90 plus 10 lands exactly on the 100-frame end and is allowed. 91 plus 10 would pass it, so
    // there is no move.
    EXPECT_EQ(SeekForwardTarget(90, kWindow, kFrames), std::optional<int>(100));
    EXPECT_EQ(SeekForwardTarget(91, kWindow, kFrames), std::nullopt) << "91 → no move";
    EXPECT_EQ(GotoEndTarget(kFrames, kWindow), 90);
    // Starting at 95, the window would run past frame 100, so the start moves back to 89. At 90 it
    // fits and stays.
    EXPECT_EQ(ReleaseTarget(95, kWindow, kFrames), 89) << "a window past the end starts earlier";
    EXPECT_EQ(ReleaseTarget(90, kWindow, kFrames), 90);
    EXPECT_EQ(SeekBackTarget(15, kWindow), 5);
    // With the window 2 at the start of the file.
    struct Case {
        int value;
        int want;
    };
    // Going back from 1 or 2 by a window of 2 stops at 0. From 3 it reaches 1.
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SeekBackTarget(c.value, 2), c.want);
    }
}

TEST(PlaySeekTest, ADragSeeksOnlyAWholeWindowAwayFromTheShownFrame)
{
    struct Case {
        int value;
        bool seeks;
    };
    // Window 20, the player shows the window starting at frame 100.
    for (const Case& c :
         {Case{110, false}, Case{119, false}, Case{120, true}, Case{80, true}, Case{81, false}}) {
        SCOPED_TRACE(c.value);
        // The drag seeks only when it is at least one window (20) from frame 100: 120 and 80 seek,
        // 119 and 81 do not.
        EXPECT_EQ(DragSeeks(c.value, 100, 20), c.seeks);
    }
}

TEST(PlaySeekTest, CombosMapToWindowsAndSpeeds)
{
    const int windows[] = {2, 4, 10, 20, 60};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(FrameWindowOfIndex(i), windows[i]) << i;
    }
    // Indices outside 0 to 4 give 0, not a window.
    EXPECT_EQ(FrameWindowOfIndex(5), 0);
    EXPECT_EQ(FrameWindowOfIndex(-1), 0);
    const float speeds[] = {0.5f, 1.0f, 2.0f, 4.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(PlaySpeedOfIndex(i), std::optional<float>(speeds[i])) << i;
    }
    EXPECT_EQ(PlaySpeedOfIndex(4), std::nullopt);
}

TEST(PlaySeekTest, TimeTextsOfWholeFiles)
{
    struct Case {
        int64_t frames;
        const char* want;
    };
    const Case cases[] = {
        {0, "00:00:00"},     {1234, "00:01:01"}, {72000, "01:00:00"},
        {71999, "00:59:59"}, {1200, "00:01:00"}, {7272000, "101:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // Frame counts are turned into milliseconds before formatting. 72000 frames make one hour,
        // and hours grow past two digits, as in 101:00:00.
        EXPECT_EQ(PlayTimeText(c.frames * kPlayFrameMs).toStdString(), c.want);
    }
}

}  // namespace
