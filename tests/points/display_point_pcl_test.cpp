/*
 * Proves that DisplayPoint has the same size, alignment and field offsets as PCL's PointXYZRGBA,
 * so a whole DisplayCloud can be copied into a PCL cloud with one memcpy.
 */
#include "points/point_records.h"

#include <gtest/gtest.h>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <cstring>

namespace {

// These checks fail the build, not just a test run, if the two layouts ever drift apart.
static_assert(sizeof(DisplayPoint) == sizeof(pcl::PointXYZRGBA), "same size");
static_assert(alignof(DisplayPoint) == alignof(pcl::PointXYZRGBA), "same alignment");
static_assert(offsetof(DisplayPoint, x) == offsetof(pcl::PointXYZRGBA, x), "x");
static_assert(offsetof(DisplayPoint, y) == offsetof(pcl::PointXYZRGBA, y), "y");
static_assert(offsetof(DisplayPoint, z) == offsetof(pcl::PointXYZRGBA, z), "z");
static_assert(offsetof(DisplayPoint, b) == offsetof(pcl::PointXYZRGBA, b), "b");
static_assert(offsetof(DisplayPoint, g) == offsetof(pcl::PointXYZRGBA, g), "g");
static_assert(offsetof(DisplayPoint, r) == offsetof(pcl::PointXYZRGBA, r), "r");
static_assert(offsetof(DisplayPoint, a) == offsetof(pcl::PointXYZRGBA, a), "a");

TEST(DisplayPointLayout, ACloudCopiesOverWhole)
{
    // The second point sets only z, so its other fields come from DisplayPoint's defaults.
    DisplayCloud cloud(2);
    cloud[0].x = 1.5f;
    cloud[0].y = -2.0f;
    cloud[0].z = 3.25f;
    cloud[0].r = 10;
    cloud[0].g = 20;
    cloud[0].b = 30;
    cloud[0].a = 40;
    cloud[1].z = 9.0f;

    pcl::PointCloud<pcl::PointXYZRGBA> pcl;
    pcl.resize(cloud.size());
    // A single block copy is valid only because the layouts checked above match field for field.
    std::memcpy(static_cast<void*>(pcl.points.data()), cloud.data(),
                cloud.size() * sizeof(DisplayPoint));
    EXPECT_EQ(pcl[0].x, 1.5f);
    EXPECT_EQ(pcl[0].y, -2.0f);
    EXPECT_EQ(pcl[0].z, 3.25f);
    // The fourth float travels with the copy; DisplayPoint's default for it is expected to be 1.
    EXPECT_EQ(pcl[0].data[3], 1.0f);
    EXPECT_EQ(pcl[0].r, 10);
    EXPECT_EQ(pcl[0].g, 20);
    EXPECT_EQ(pcl[0].b, 30);
    EXPECT_EQ(pcl[0].a, 40);
    EXPECT_EQ(pcl[1].z, 9.0f);
}

}  // namespace
