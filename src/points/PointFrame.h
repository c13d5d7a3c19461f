#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "points/point_records.h"

// One half of a frame: display points, records, and for each display point the position of its
// record (records dropped by the tag filter have no display point).
struct PointFrameHalf {
    DisplayCloud cloud;
    std::vector<PclPointDetail> records;
    std::vector<int32_t> indices;

    // Keeps the room the vectors have grown to.
    void Clear()
    {
        cloud.clear();
        records.clear();
        indices.clear();
    }
};

// One 50 ms frame of a point source, double-buffered: decoding fills the filling half while
// readers take the finished one. Closing a frame swaps the halves' pointers, never their
// contents. Not locked: its ring's owner guards it. Each vector of both halves is made with room
// for kReservedEntries entries, so that filling a frame up to that many allocates nothing, and
// keeps its room when emptied.
class PointFrame {
public:
    static constexpr size_t kReservedEntries = 90000;

    PointFrame();
    PointFrame(const PointFrame&) = delete;
    PointFrame& operator=(const PointFrame&) = delete;

    PointFrameHalf& Filling() { return *m_filling; }
    const PointFrameHalf& Filling() const { return *m_filling; }
    const PointFrameHalf& Finished() const { return *m_finished; }

    // The filling half becomes the finished one; the former finished half is emptied and
    // becomes the filling one.
    void SwapBuffers();
    void ClearBoth();

    PointFrame* Next() const { return m_next; }
    PointFrame* Previous() const { return m_previous; }

private:
    friend class PointFrameRing;

    PointFrameHalf m_halves[2];
    PointFrameHalf* m_filling = &m_halves[0];
    PointFrameHalf* m_finished = &m_halves[1];
    PointFrame* m_next = nullptr;
    PointFrame* m_previous = nullptr;
    PointFrame* m_poolLink = nullptr;
};
