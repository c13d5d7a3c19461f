#pragma once

#include <map>
#include <memory>
#include <string>

#include <pcl/visualization/pcl_visualizer.h>

#include "core/ExtrinsicPose.h"
#include "pointcloud/view/ColorBarType.h"

// The main 3D view: the library visualizer drawing into a renderer and render window that the
// caller created (the renderer already in the window), plus a ground grid of rings and/or
// squares with range labels, a colour-bar legend, camera presets, a gradient background, an
// axes marker, per-cloud extrinsic poses, per-cloud level of detail and pickability, and the
// switch into and out of area picking. It never reads point data: clouds come and go through
// the library's own cloud operations. Lives as long as the main window; GUI thread only.
class Kyt_pcl_visualizer : public pcl::visualization::PCLVisualizer {
public:
    Kyt_pcl_visualizer(const std::string& name, vtkSmartPointer<vtkRenderer> renderer,
                       vtkSmartPointer<vtkRenderWindow> renderWindow);
    ~Kyt_pcl_visualizer() override;

    Kyt_pcl_visualizer(const Kyt_pcl_visualizer&) = delete;
    Kyt_pcl_visualizer& operator=(const Kyt_pcl_visualizer&) = delete;

    // Ground grid. The setters only store; the grid shows them at its next build by addGrid,
    // or by updateGrid while it is shown.
    void addGrid();
    void removeGrid();
    void updateGrid();
    void setGridType(int type);  // 1 rings, 2 squares, 3 both
    void setCircleMaxRadius(int metres);
    void setCircleGridDivisions(int below100, int from100To200, int beyond200);
    void setSquareGridSize(int halfSizeMetres);
    void setSquareGridStep(int metres);
    void setGridColor(const double& red, const double& green, const double& blue);

    // Colour bar: the legend of the colour coding, renders the window.
    void addColorBar(ColorBarType type);
    void removeColorBar();
    void setDistanceColorRange(double minimum, double maximum);
    void setHeightColorRange(double minimum, double maximum);

    void addOrientationMarker(bool enable, vtkRenderWindowInteractor* interactor);
    // viewport 0 sets the colours of every renderer, n those of renderer n (counted from 0);
    // every renderer switches to a gradient.
    void setGradientBackground(const double& bottomRed, const double& bottomGreen,
                               const double& bottomBlue, const double& topRed,
                               const double& topGreen, const double& topBlue, int viewport);

    // Camera presets; each renders the window.
    void setBackViewCamera();
    void setFrontViewCamera();
    void setRightViewCamera();
    void setTopViewCamera();
    void setDefaultCamera();

    void setAreaPickingMode(bool on);
    // 0 keeps full resolution while the view moves; a positive rate lets clouds fall back to
    // their low-resolution points. Needs the window's interactor.
    void setDesiredUpdateRate(int framesPerSecond);

    // Shows a frame's points (position and RGBA colour) as the cloud id, at the given point size
    // and always at full resolution. When reuseId is not empty and names a cloud in the view,
    // that cloud becomes
    // id: it keeps its poly data, mapper and actor and only its arrays are replaced, so a
    // sliding window of frames costs no new scene objects. Otherwise the cloud is added (an id
    // already in the view is replaced). Points that are not finite are left out of a cloud that
    // is not dense. The stored pose of id, if any, is put on the cloud.
    void showFrameCloud(const pcl::PointCloud<pcl::PointXYZRGBA>& cloud, const std::string& id,
                        const std::string& reuseId, double pointSize);

    // Per-cloud operations; an id that names no cloud in the view changes nothing.
    void setCloudLevelOfDetail(const std::string& id);
    void setCloudPickable(const std::string& id, bool pickable);
    // Replaces the stored poses: the clouds in the view leave their old pose and take the new.
    void setCloudPoses(std::map<std::string, ExtrinsicPose> poses);
    // Puts the stored pose of `id` on that cloud, for a cloud added after setCloudPoses.
    void applyCloudPose(const std::string& id);

private:
    struct Internal;
    std::unique_ptr<Internal> m_d;
};
