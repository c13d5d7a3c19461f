#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkSmartPointer.h>

#include "pointcloud/view/Kyt_pcl_visualizer.h"
#include "pointcloud/view/Kyt_pcl_visualizer_interactor_style.h"

class vtkGenericRenderWindowInteractor;
class vtkRenderWindow;
class vtkRenderer;

namespace quend::test {

// A captured frame of the render window, origin at the lower left like display coordinates.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    std::array<int, 3> At(int x, int y) const;
    // Whether any pixel within `radius` of (x, y) passes `test`.
    template <typename Test>
    bool AnyNear(int x, int y, int radius, Test test) const
    {
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < width && py < height && test(At(px, py))) {
                    return true;
                }
            }
        }
        return false;
    }
};

// Renders the window and returns its picture, four bytes (red, green, blue, alpha) a pixel, the
// bottom row first.
std::vector<uint8_t> RenderedRgba(vtkRenderWindow* window);

// A view set up as the main window sets it up, drawing off screen into a plain render window
// (the Xvfb display of the test run) with an event-less interactor that tests drive.
class ViewFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 900;

    void SetUp() override;
    void TearDown() override;

    // Renders, keeps the frame as <name>.png in the build folder and returns it.
    Image Capture(const std::string& name);
    // Display position of a world point (after a render).
    std::array<int, 2> ToDisplay(double x, double y, double z);

    // Adds a cloud of one colour.
    void AddCloud(const pcl::PointCloud<pcl::PointXYZ>::Ptr& cloud, const std::string& id,
                  uint8_t r, uint8_t g, uint8_t b, double pointSize = 1.0);

    void PlaceCamera(double px, double py, double pz);

    // Left-button press at `from`, a move and the release at `to`, as the interactor reports.
    void Drag(std::array<int, 2> from, std::array<int, 2> to);
    void Click(std::array<int, 2> at, bool shift, bool alt);
    void PressKey(const char* keySym, char keyCode, bool ctrl = false, bool shift = false,
                  bool alt = false);

    vtkSmartPointer<vtkRenderWindow> m_window;
    vtkSmartPointer<vtkRenderer> m_renderer;
    vtkSmartPointer<vtkGenericRenderWindowInteractor> m_interactor;
    std::unique_ptr<Kyt_pcl_visualizer> m_view;
    Kyt_pcl_visualizer_interactor_style* m_style = nullptr;
};

// A flat rectangle of points at z = 0, x and y running from the given first values in steps
// of 1 m; point index = column * rows + row.
pcl::PointCloud<pcl::PointXYZ>::Ptr Patch(float x0, float y0, int columns, int rows);

}  // namespace quend::test
