/*
 * Builds the empty shared cloud that frame_cloud.h declares, with the PCL headers included here.
 */
#include "frame_cloud.h"

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

FrameCloud MakeFrameCloud()
{
    return std::make_shared<FrameCloudPoints>();
}
