/*
 * Reserves room in both halves up front and swaps the halves by pointer, so closing a frame copies
 * no points.
 */
#include "PointFrame.h"

#include <utility>

PointFrame::PointFrame()
{
    for (PointFrameHalf& half : m_halves) {
        half.cloud.reserve(kReservedEntries);
        half.records.reserve(kReservedEntries);
        half.indices.reserve(kReservedEntries);
    }
}

void PointFrame::SwapBuffers()
{
    std::swap(m_filling, m_finished);
    m_filling->Clear();
}

void PointFrame::ClearBoth()
{
    m_halves[0].Clear();
    m_halves[1].Clear();
}
