#include "pointcloud/view/view_renderer.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include "ViewFixture.h"

namespace {

// A sphere in front of the renderer's background and one outside the view, drawn off screen
// without multisampling.
struct SceneWindow {
    explicit SceneWindow(vtkSmartPointer<vtkRenderer> r) : renderer(std::move(r))
    {
        window->SetOffScreenRendering(1);
        window->SetMultiSamples(0);
        window->AddRenderer(renderer);
        vtkNew<vtkSphereSource> sphere;
        sphere->SetThetaResolution(24);
        sphere->SetPhiResolution(24);
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputConnection(sphere->GetOutputPort());
        vtkNew<vtkActor> actor;
        actor->SetMapper(mapper);
        actor->GetProperty()->SetColor(1.0, 0.5, 0.0);
        renderer->AddActor(actor);
        // A second sphere far to the side, outside the view whatever the window's size.
        vtkNew<vtkActor> aside;
        aside->SetMapper(mapper);
        aside->SetPosition(1000.0, 0.0, 0.0);
        renderer->AddActor(aside);
        renderer->ResetCamera(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5);
    }
    std::vector<uint8_t> Picture() { return quend::test::RenderedRgba(window); }
    vtkSmartPointer<vtkRenderer> renderer;
    vtkNew<vtkRenderWindow> window;
};

struct Step {
    const char* name;
    int width, height;
    bool gradient;
    double bottom[3];
    double top[3];
};

// The kept gradient, drawn with no culling, gives the library's picture pixel for pixel, and
// follows every change of size and colours (colours whose scaling to 0..255 is not whole
// included).
TEST(ViewRenderer, DrawsTheLibrarysGradientAndFollowsSizeAndColours)
{
    const std::vector<Step> steps = {
        {"the view's own colours", 320, 240, true, {0, 0, 0}, {0, 0.2, 0}},
        {"a larger window", 400, 300, true, {0, 0, 0}, {0, 0.2, 0}},
        {"other colours", 400, 300, true, {0.3, 0.61, 0.9}, {0.05, 0.1, 0.77}},
        {"a plain background", 400, 300, false, {0.3, 0.61, 0.9}, {0.05, 0.1, 0.77}},
        {"the gradient again, smaller", 200, 150, true, {0.3, 0.61, 0.9}, {1, 1, 1}},
    };
    SceneWindow library(vtkSmartPointer<vtkRenderer>::New());
    SceneWindow kept(vtkSmartPointer<ViewRenderer>::New());
    for (const Step& step : steps) {
        for (SceneWindow* scene : {&library, &kept}) {
            scene->window->SetSize(step.width, step.height);
            scene->renderer->SetGradientBackground(step.gradient);
            scene->renderer->SetBackground(step.bottom[0], step.bottom[1], step.bottom[2]);
            scene->renderer->SetBackground2(step.top[0], step.top[1], step.top[2]);
        }
        const std::vector<uint8_t> expected = library.Picture();
        const std::vector<uint8_t> picture = kept.Picture();
        ASSERT_EQ(picture.size(), static_cast<size_t>(step.width * step.height * 4)) << step.name;
        EXPECT_TRUE(picture == expected) << step.name;

        // The gradient is there: the bottom row's corner and the top row's differ.
        const size_t topLeft = static_cast<size_t>((step.height - 1) * step.width * 4);
        const bool cornersDiffer = picture[0] != picture[topLeft] ||
                                   picture[1] != picture[topLeft + 1] ||
                                   picture[2] != picture[topLeft + 2];
        EXPECT_EQ(cornersDiffer, step.gradient) << step.name;
    }
}

}  // namespace
