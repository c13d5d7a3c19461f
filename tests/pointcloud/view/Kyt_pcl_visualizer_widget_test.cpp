/*
 * Checks that the visualizer draws into a Qt VTK widget set up the way the main window embeds it:
 * a generic OpenGL window and renderer are handed to the widget, the view is configured through
 * its usual calls, and the widget is shown and rendered once. The framebuffer is then read back
 * and its gradient background sampled near the top and bottom edges.
 */
#include "pointcloud/view/Kyt_pcl_visualizer.h"
#include "pointcloud/view/view_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QVTKOpenGLNativeWidget.h>
#include <QtTest/QTest>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

namespace {

// The view as the main window embeds it: a generic OpenGL window handed to the Qt VTK widget.
TEST(VisualizerInQtWidget, DrawsIntoTheWidget)
{
    ViewWidget widget;
    auto window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    window->SetMultiSamples(0);
    // An opaque background alpha is what lets the alpha checks at the end expect 255 at both
    // edges.
    renderer->SetBackgroundAlpha(1.0);
    window->AddRenderer(renderer);
    widget.setRenderWindow(window);
    widget.resize(400, 300);

    Kyt_pcl_visualizer view("Viewer", renderer, window);
    view.setupInteractor(widget.interactor(), widget.renderWindow());
    view.addOrientationMarker(true, widget.interactor());
    view.setDesiredUpdateRate(0);
    view.setGradientBackground(0, 0, 0, 0, 0, 0.2, 0);
    view.addGrid();
    view.setDefaultCamera();
    view.addColorBar(ColorBarType::Reflectivity);

    widget.show();
    // Rendering before the widget is exposed would leave nothing to grab, so the test waits up to
    // 30 seconds and then renders explicitly.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, 30000));
    window->Render();
    const QImage image = widget.grabFramebuffer();
    // The picture is saved before any pixel assertion, so a failing run still leaves it in the
    // output directory.
    image.save(QStringLiteral(QUEND_VIEW_TEST_OUTPUT_DIR "/widget_startup.png"));
    ASSERT_FALSE(image.isNull());
    // The expected 51 is the top colour's blue of 0.2 scaled to a byte, 0.2 × 255 = 51; the
    // tolerance of 4 allows for rounding.
    EXPECT_NEAR(qBlue(image.pixel(20, 2)), 51, 4) << "top of the gradient";
    EXPECT_LE(qBlue(image.pixel(20, image.height() - 3)), 4) << "bottom of the gradient";
    EXPECT_EQ(qAlpha(image.pixel(20, 2)), 255);
    EXPECT_EQ(qAlpha(image.pixel(20, image.height() - 3)), 255);
}

}  // namespace
