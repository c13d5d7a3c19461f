#pragma once

#include <memory>

// The view's cloud type, declared without its headers: files that touch the points include
// <pcl/point_cloud.h> and <pcl/point_types.h> themselves.
namespace pcl {
struct PointXYZRGBA;
template <typename PointT>
class PointCloud;
}  // namespace pcl

// The display points (position and RGBA colour) of one frame, or of a window of frames, in the
// form the view adds to its scene. Shared, so a ring slot hands its cloud out without a copy.
using FrameCloudPoints = pcl::PointCloud<pcl::PointXYZRGBA>;
using FrameCloud = std::shared_ptr<FrameCloudPoints>;

// A new empty cloud.
FrameCloud MakeFrameCloud();
