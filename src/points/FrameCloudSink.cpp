/*
 * Copies each run of display points into the frame cloud in one memcpy. The static assertions hold
 * both point types to one size, alignment and field layout, so a change to either type fails the
 * build here instead of scrambling points.
 */
#include "FrameCloudSink.h"

#include <cstring>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

static_assert(sizeof(DisplayPoint) == sizeof(pcl::PointXYZRGBA), "same size");
static_assert(alignof(DisplayPoint) == alignof(pcl::PointXYZRGBA), "same alignment");
static_assert(offsetof(DisplayPoint, x) == offsetof(pcl::PointXYZRGBA, x), "x");
static_assert(offsetof(DisplayPoint, y) == offsetof(pcl::PointXYZRGBA, y), "y");
static_assert(offsetof(DisplayPoint, z) == offsetof(pcl::PointXYZRGBA, z), "z");
static_assert(offsetof(DisplayPoint, b) == offsetof(pcl::PointXYZRGBA, b), "b");
static_assert(offsetof(DisplayPoint, g) == offsetof(pcl::PointXYZRGBA, g), "g");
static_assert(offsetof(DisplayPoint, r) == offsetof(pcl::PointXYZRGBA, r), "r");
static_assert(offsetof(DisplayPoint, a) == offsetof(pcl::PointXYZRGBA, a), "a");

void FrameCloudSink::Append(const DisplayPoint* points, size_t count)
{
    // An empty run returns early, so the cloud and its width stay as they were.
    if (count == 0) {
        return;
    }
    // The vector grows first and the copy fills only the new tail, so earlier runs stay: with 100
    // points held and 20 appended, slots 100 to 119 are filled and width becomes 120.
    const size_t before = m_cloud.points.size();
    m_cloud.points.resize(before + count);
    std::memcpy(static_cast<void*>(m_cloud.points.data() + before), points,
                count * sizeof(DisplayPoint));
    m_cloud.width = static_cast<uint32_t>(m_cloud.points.size());
    m_cloud.height = 1;
}
