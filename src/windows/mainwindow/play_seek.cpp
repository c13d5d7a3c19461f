/*
 * Pure arithmetic for the play tool bar. Combo indices map to frame windows and speeds, seek
 * targets are clamped against the frame count or the slider maximum, and a millisecond count
 * becomes an hh:mm:ss text.
 */
#include "windows/mainwindow/play_seek.h"

#include <cstdlib>

int FrameWindowOfIndex(int index)
{
    constexpr int kWindows[] = {2, 4, 10, 20, 60};
    return index >= 0 && index < 5 ? kWindows[index] : 0;
}

std::optional<float> PlaySpeedOfIndex(int index)
{
    constexpr float kSpeeds[] = {0.5f, 1.0f, 2.0f, 4.0f};
    if (index < 0 || index >= 4) {
        return std::nullopt;
    }
    return kSpeeds[index];
}

int SeekBackTarget(int value, int window)
{
    return value - window > 0 ? value - window : 0;
}

std::optional<int> SeekForwardTarget(int value, int window, int frameCount)
{
    if (value + window <= frameCount) {
        return value + window;
    }
    return std::nullopt;
}

int GotoEndTarget(int frameCount, int window)
{
    return frameCount - window;
}

int ReleaseTarget(int value, int window, int maximum)
{
    // Example: value 95, window 10, maximum 100 gives 95 + 10 > 100, so the target is 89; value 80
    // gives 90, which is not past 100, so it stays 80.
    return value + window > maximum ? maximum - window - 1 : value;
}

bool DragSeeks(int value, int shownFrame, int window)
{
    return std::abs(value - shownFrame) >= window;
}

QString PlayTimeText(int64_t ms)
{
    const int64_t hours = ms / 3600000;
    const int64_t minutes = ms / 60000 - hours * 60;
    // Seconds come from what is left after the whole minutes. For example, 3723000 ms gives 1
    // hour, 62 − 60 = 2 minutes and 3723 − 3720 = 3 seconds.
    const int64_t seconds = ms / 1000 - (ms / 60000) * 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}
