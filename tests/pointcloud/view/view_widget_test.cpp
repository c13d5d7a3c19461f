/*
 * Checks ViewWidget two ways. First, IsSceneOpaque is fed hand-built render windows whose
 * renderers differ in layer, background alpha, viewport and erase flag. Second, a widget drawing
 * through ViewRenderWindow is set beside a plain QVTKOpenGLNativeWidget holding the same scene,
 * and the two are compared pixel for pixel and by depth. The Scene helper builds the identical
 * gradient-and-sphere scene into either kind of widget, and OpaquePixels counts the fully opaque
 * pixels of a grabbed frame. The drawing tests wait for their windows to be exposed before any
 * render.
 */
#include "pointcloud/view/view_widget.h"

#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QVTKOpenGLNativeWidget.h>
#include <QtTest/QTest>
#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include "pointcloud/view/view_render_window.h"

namespace {

// One renderer to add to a test window; the fields feed SetLayer, SetBackgroundAlpha, SetViewport
// and SetErase in that order.
struct RendererSpec {
    int layer;
    double alpha;
    // xmin, ymin, xmax, ymax as fractions of the window, so {0, 0, 1, 1} covers all of it.
    double viewport[4];
    bool erase;
};

// A named window layout and whether IsSceneOpaque is expected to call it opaque.
struct OpaqueCase {
    const char* name;
    std::vector<RendererSpec> renderers;
    bool opaque;
};

TEST(ViewWidget, SceneIsOpaqueOnlyWhenTheBottomLayerCoversTheWindowWithOpaqueBackgrounds)
{
    // Only what lies on layer 0 decides the answer. A layer-0 renderer clearing a corner to alpha
    // 0 makes the scene not opaque, while the same renderer on layer 1 or with erase off leaves it
    // opaque.
    const std::vector<OpaqueCase> cases = {
        {"one opaque renderer", {{0, 1.0, {0, 0, 1, 1}, true}}, true},
        {"the default, transparent background", {{0, 0.0, {0, 0, 1, 1}, true}}, false},
        {"opaque but covering half", {{0, 1.0, {0, 0, 0.5, 1}, true}}, false},
        {"a second bottom renderer clears to transparent",
         {{0, 1.0, {0, 0, 1, 1}, true}, {0, 0.0, {0, 0, 0.25, 0.25}, true}},
         false},
        {"a corner renderer on a higher layer draws over the picture",
         {{0, 1.0, {0, 0, 1, 1}, true}, {1, 0.0, {0, 0, 0.25, 0.25}, true}},
         true},
        {"a bottom renderer that clears nothing",
         {{0, 1.0, {0, 0, 1, 1}, true}, {0, 0.0, {0, 0, 0.25, 0.25}, false}},
         true},
        {"no renderer", {}, false},
    };
    for (const OpaqueCase& c : cases) {
        // A fresh widget and window for each case, so no renderer carries over from the case
        // before.
        ViewWidget widget;
        auto window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
        // Two layers, so that a renderer set to layer 1 is valid in this window.
        window->SetNumberOfLayers(2);
        for (const RendererSpec& spec : c.renderers) {
            vtkNew<vtkRenderer> renderer;
            renderer->SetLayer(spec.layer);
            renderer->SetBackgroundAlpha(spec.alpha);
            renderer->SetViewport(spec.viewport[0], spec.viewport[1], spec.viewport[2],
                                  spec.viewport[3]);
            renderer->SetErase(spec.erase);
            window->AddRenderer(renderer);
        }
        widget.setRenderWindow(window);
        // The case name is streamed so a failure says which layout it was.
        EXPECT_EQ(widget.IsSceneOpaque(), c.opaque) << c.name;
    }
}

// A gradient background and a lit sphere, as big as the widget is.
struct Scene {
    // Templated so the same scene goes into a QVTKOpenGLNativeWidget or a ViewWidget; the window
    // argument lets the caller pass a ViewRenderWindow in place of the default generic one.
    template <typename Widget>
    Scene(Widget& widget, double backgroundAlpha,
          vtkSmartPointer<vtkGenericOpenGLRenderWindow> renderWindow =
              vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New())
        : window(std::move(renderWindow))
    {
        // The later comparison demands exactly equal pictures, so both windows are set up the same
        // way, with multisampling off.
        window->SetMultiSamples(0);
        renderer->SetBackgroundAlpha(backgroundAlpha);
        // A gradient from black to dark blue, so a copy that loses or shifts rows would differ
        // from the plain picture.
        renderer->GradientBackgroundOn();
        renderer->SetBackground(0.0, 0.0, 0.0);
        renderer->SetBackground2(0.0, 0.0, 0.2);
        vtkNew<vtkSphereSource> sphere;
        sphere->SetThetaResolution(32);
        sphere->SetPhiResolution(32);
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputConnection(sphere->GetOutputPort());
        actor->SetMapper(mapper);
        actor->GetProperty()->SetColor(1.0, 0.5, 0.0);
        renderer->AddActor(actor);
        window->AddRenderer(renderer);
        // The window is handed to the widget only after the renderer is added, so the widget
        // starts with the full scene.
        widget.setRenderWindow(window);
        widget.resize(320, 240);
        widget.show();
    }
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkActor> actor;
};

// Counts pixels whose alpha is exactly 255; a frame is fully opaque when this equals width times
// height.
int OpaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
        }
    }
    return count;
}

// The view, with the view's render window, shows the picture the plain Qt VTK widget shows,
// pixel for pixel and opaque everywhere, and it follows every render; the depth of what it drew
// can still be read.
TEST(ViewWidget, ShowsThePictureOfThePlainWidgetAndFollowsEachRender)
{
    QVTKOpenGLNativeWidget plain;
    ViewWidget fast;
    Scene plainScene(plain, 1.0);
    // Same scene and opaque background, but the fast widget draws through ViewRenderWindow.
    Scene fastScene(fast, 1.0, vtkSmartPointer<ViewRenderWindow>::New());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain, 30000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fast, 30000));
    // With one opaque renderer over the whole window, the fast widget must take its opaque path.
    ASSERT_TRUE(fast.IsSceneOpaque());

    // Renders both windows, grabs both frames, saves the fast one under the given name in the test
    // output folder, and expects equal size, equal pixels and full opacity.
    auto compare = [&](const char* file) {
        plainScene.window->Render();
        fastScene.window->Render();
        const QImage expected = plain.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        const QImage image = fast.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        image.save(QString::fromLatin1(QUEND_VIEW_TEST_OUTPUT_DIR "/%1").arg(file));
        EXPECT_EQ(image.size(), expected.size());
        EXPECT_TRUE(image == expected) << file;
        EXPECT_EQ(OpaquePixels(image), image.width() * image.height()) << file;
        return image;
    };
    const QImage first = compare("view_widget_orange.png");
    // The 320 x 240 widget has its centre at (160, 120), where the sphere lies.
    EXPECT_GT(qRed(first.pixel(160, 120)), 100) << "the sphere in the middle";
    // Depth is read back from the fast window after its picture is shown; below 1.0 means
    // something was drawn there.
    const float sphereDepth = fastScene.window->GetZbufferDataAtPoint(160, 120);
    EXPECT_LT(sphereDepth, 1.0f);
    EXPECT_EQ(sphereDepth, plainScene.window->GetZbufferDataAtPoint(160, 120));
    // Near the corner only the background shows, which keeps the cleared depth of 1.0.
    EXPECT_EQ(fastScene.window->GetZbufferDataAtPoint(2, 2), 1.0f) << "the background";

    for (Scene* scene : {&plainScene, &fastScene}) {
        // The same change in both scenes, so the next comparison shows whether the fast widget
        // follows a new render and not an old frame.
        scene->actor->GetProperty()->SetColor(0.0, 1.0, 0.0);
    }
    const QImage second = compare("view_widget_green.png");
    // Orange had red well above 100; green at the centre proves the new render reached the
    // picture.
    EXPECT_LT(qRed(second.pixel(160, 120)), 20);
    EXPECT_GT(qGreen(second.pixel(160, 120)), 100);
}

// A scene with a transparent background is drawn by the base, and the picture stays opaque.
TEST(ViewWidget, TransparentBackgroundStillGivesAnOpaquePicture)
{
    ViewWidget widget;
    // Background alpha 0 makes IsSceneOpaque false, which sends the drawing to the base widget.
    Scene scene(widget, 0.0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, 30000));
    EXPECT_FALSE(widget.IsSceneOpaque());
    scene.window->Render();
    const QImage image = widget.grabFramebuffer();
    // Even then every grabbed pixel is expected fully opaque.
    EXPECT_EQ(OpaquePixels(image), image.width() * image.height());
}

}  // namespace
