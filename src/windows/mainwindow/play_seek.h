#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// The play tool bar's rules for frame windows, speeds, seeking and its time texts. Positions and
// windows are in 50 ms frames.

constexpr int kPlayFrameMs = 50;

// Frame-time combo index 0..4 → 2, 4, 10, 20, 60 frames; 0 for any other index.
int FrameWindowOfIndex(int index);
// Speed combo index 0..3 → 0.5, 1, 2, 4; nothing for any other index.
std::optional<float> PlaySpeedOfIndex(int index);

// Seek Back: value − window, 0 when that is not above 0.
int SeekBackTarget(int value, int window);
// Seek Forward: value + window while that is at most frameCount; otherwise no move.
std::optional<int> SeekForwardTarget(int value, int window, int frameCount);
// Goto End: the window that ends at the last frame.
int GotoEndTarget(int frameCount, int window);
// Releasing the slider at value: a window that would run past maximum starts at
// maximum − window − 1 instead.
int ReleaseTarget(int value, int window, int maximum);
// While the slider is dragged, a seek is made only once the value is a whole window away from the
// first frame the player shows.
bool DragSeeks(int value, int shownFrame, int window);

// "hh:mm:ss", each field at least two digits.
QString PlayTimeText(int64_t ms);
