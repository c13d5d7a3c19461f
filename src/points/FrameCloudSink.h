#pragma once

#include "points/DisplayPointSink.h"
#include "points/frame_cloud.h"

// Appends display points to a frame cloud with one copy per run: the two point types share
// their layout. Keeps the cloud's width at its size and its height at 1. Used in the thread
// that fills the cloud.
class FrameCloudSink final : public DisplayPointSink {
public:
    explicit FrameCloudSink(FrameCloudPoints& cloud) : m_cloud(cloud) {}
    void Append(const DisplayPoint* points, size_t count) override;

private:
    FrameCloudPoints& m_cloud;
};
