#pragma once

#include <cstdint>

#include "points/PointFrame.h"

// The integration window of a point source: a circle of frames with a current frame. The
// current frame's filling half receives decoded points and its finished half holds the oldest
// frame of the window, because every frame cut closes the current frame and moves on by one.
//
// Frames are made once and kept in a pool, a list behind an anchor frame that stays empty; the
// circle runs over the first ring-size frames of the pool in pool order, so a smaller window
// keeps the surplus frames for later. Not locked: its owner guards it.
class PointFrameRing {
public:
    PointFrameRing() = default;
    ~PointFrameRing();
    PointFrameRing(const PointFrameRing&) = delete;
    PointFrameRing& operator=(const PointFrameRing&) = delete;

    // When n differs from the ring size: makes frames up to n at the end of the pool, links the
    // first n into a circle and makes the first one current. n <= 0 leaves no frame in the
    // circle and no current frame. Frames keep their contents.
    void Resize(int32_t n);
    // Frees every frame of the pool.
    void Clear();
    // Frees the pool's frames behind the circle.
    void Trim();
    // Empties both halves of every frame of the circle.
    void ClearFrames();

    // Closes the current frame and makes the next one current; nothing on an empty ring.
    void Advance();

    int32_t Size() const { return m_size; }
    int32_t PoolCount() const { return m_poolCount; }
    PointFrame* Current() const { return m_current; }
    // The frame closed by the last cut: the one before the current frame.
    PointFrame* LastClosed() const;
    // Window frame k, 0 the oldest and Size() - 1 the newest; nullptr when k is outside.
    PointFrame* WindowFrame(int32_t k) const;
    // The first frame of the circle in pool order.
    PointFrame* First() const { return m_size > 0 ? m_anchor.m_poolLink : nullptr; }

private:
    int32_t m_size = 0;
    int32_t m_poolCount = 0;
    PointFrame m_anchor;
    PointFrame* m_last = nullptr;
    PointFrame* m_current = nullptr;
};
