#pragma once

// Library calls of the 3D view whose form differs between PCL and VTK releases. The view
// reaches them only through here, so a change of release touches this file alone. Written for
// PCL 1.13 and VTK 9.1.

#include <pcl/pcl_config.h>
#include <pcl/visualization/point_cloud_color_handlers.h>
#include <vtkDataArray.h>
#include <vtkSmartPointer.h>
#include <vtkVersionMacros.h>

static_assert(PCL_VERSION >= PCL_VERSION_CALC(1, 10, 0),
              "colour handlers return their colours from PCL 1.10 on");
static_assert(VTK_MAJOR_VERSION >= 9, "the view needs VTK 9");

namespace quend::view_compat {

// The colours a cloud's colour handler computes, or none when it cannot colour that cloud.
// Before PCL 1.10 the handler filled an out-parameter and returned a flag.
inline vtkSmartPointer<vtkDataArray> HandlerColors(
    const pcl::visualization::PointCloudColorHandler<pcl::PCLPointCloud2>& handler)
{
    return handler.getColor();
}

}  // namespace quend::view_compat
