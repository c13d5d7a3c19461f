/*
 * Compares ViewOrientationMarker with the library's vtkOrientationMarkerWidget, each in its own
 * MarkedView: an off-screen window with the same camera, axes and marker corner. The first test
 * applies each Step's change to both, renders, and expects identical pictures and marker cameras.
 * It then renders again with nothing changed and expects, through ResetCameraEvent counts, that
 * the library refits its marker camera once more and the view's marker does not. The second test
 * disables the marker, turns the view's camera, and checks that enabling again brings the marker
 * back in line.
 */
#include "pointcloud/view/view_orientation_marker.h"

#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vtkAxesActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSmartPointer.h>

#include "ViewFixture.h"

namespace {

// A view with an axes marker in its lower-left quarter, drawn off screen.
template <typename Marker>
struct MarkedView {
    // The marker gets its interactor and renderer before SetEnabled, since enabling is what adds
    // the marker's own renderer to the window that MarkerRenderer searches.
    MarkedView()
    {
        window->SetOffScreenRendering(1);
        window->SetMultiSamples(0);
        window->SetSize(320, 240);
        window->AddRenderer(view);
        interactor->SetRenderWindow(window);
        marker->SetOrientationMarker(axes);
        marker->SetInteractor(interactor);
        marker->SetCurrentRenderer(view);
        marker->SetViewport(0.0, 0.0, 0.25, 0.25);
        marker->SetEnabled(1);
        marker->InteractiveOff();
        view->GetActiveCamera()->SetPosition(0, -40, 25);
        view->GetActiveCamera()->SetFocalPoint(0, 0, 0);
        view->GetActiveCamera()->SetViewUp(0, 0, 1);
        // Each fit of the marker's camera around the marker resets that camera.
        onFit->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
            ++static_cast<MarkedView*>(self)->fits;
        });
        onFit->SetClientData(this);
        // Observes the marker's renderer, which exists only after the SetEnabled call above.
        MarkerRenderer()->AddObserver(vtkCommand::ResetCameraEvent, onFit);
    }
    // Takes the first renderer in the window other than the view as the marker's, or returns
    // nullptr when the window holds the view alone.
    vtkRenderer* MarkerRenderer()
    {
        vtkRendererCollection* renderers = window->GetRenderers();
        for (int i = 0; i < renderers->GetNumberOfItems(); ++i) {
            auto* renderer = vtkRenderer::SafeDownCast(renderers->GetItemAsObject(i));
            if (renderer != view.Get()) {
                return renderer;
            }
        }
        return nullptr;
    }
    // Each call renders the window, so each call can add to fits.
    std::vector<uint8_t> Picture() { return quend::test::RenderedRgba(window); }
    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkRenderer> view;
    vtkNew<vtkRenderWindowInteractor> interactor;
    vtkNew<vtkAxesActor> axes;
    vtkNew<Marker> marker;
    vtkNew<vtkCallbackCommand> onFit;
    int fits = 0;
};

struct CameraState {
    double position[3], focalPoint[3], viewUp[3], clipping[2], viewAngle, parallelScale;
};

CameraState StateOf(vtkCamera* camera)
{
    CameraState s{};
    camera->GetPosition(s.position);
    camera->GetFocalPoint(s.focalPoint);
    camera->GetViewUp(s.viewUp);
    camera->GetClippingRange(s.clipping);
    s.viewAngle = camera->GetViewAngle();
    s.parallelScale = camera->GetParallelScale();
    return s;
}

// EXPECT_DOUBLE_EQ allows only a few units in the last place, so the view's marker must reach
// practically the library's exact camera values.
void ExpectSameCamera(const CameraState& a, const CameraState& b, const std::string& step)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(a.position[i], b.position[i]) << step;
        EXPECT_DOUBLE_EQ(a.focalPoint[i], b.focalPoint[i]) << step;
        EXPECT_DOUBLE_EQ(a.viewUp[i], b.viewUp[i]) << step;
    }
    EXPECT_DOUBLE_EQ(a.clipping[0], b.clipping[0]) << step;
    EXPECT_DOUBLE_EQ(a.clipping[1], b.clipping[1]) << step;
    EXPECT_DOUBLE_EQ(a.viewAngle, b.viewAngle) << step;
    EXPECT_DOUBLE_EQ(a.parallelScale, b.parallelScale) << step;
}

template <typename Marker>
using Change = std::function<void(MarkedView<Marker>&)>;

// Holds two members because MarkedView of each marker type is a different type. Both fills them
// from one generic lambda taking auto&.
struct Step {
    const char* name;
    Change<vtkOrientationMarkerWidget> onLibrary;
    Change<ViewOrientationMarker> onView;
};

template <typename F>
Step Both(const char* name, F change)
{
    return {name, change, change};
}

// The marker follows every change of the view's camera, of the window's size and of its own
// zoom as the library's marker does, picture for picture; while nothing changes, its camera
// is not fitted again.
TEST(ViewOrientationMarker, FollowsTheViewAsTheLibrarysMarkerAndOnlyWhenSomethingChanged)
{
    MarkedView<vtkOrientationMarkerWidget> library;
    MarkedView<ViewOrientationMarker> view;
    ASSERT_NE(library.MarkerRenderer(), nullptr);
    ASSERT_EQ(view.MarkerRenderer(), view.marker->GetMarkerRenderer());

    const std::vector<Step> steps = {
        Both("first render", [](auto&) {}),
        Both("camera turned", [](auto& v) { v.view->GetActiveCamera()->Azimuth(35.0); }),
        Both("camera raised and rolled",
             [](auto& v) {
                 v.view->GetActiveCamera()->Elevation(20.0);
                 v.view->GetActiveCamera()->OrthogonalizeViewUp();
                 v.view->GetActiveCamera()->Roll(10.0);
             }),
        Both("window made wider", [](auto& v) { v.window->SetSize(400, 200); }),
        // A marker taller than wide is fitted by its width.
        Both("window made taller", [](auto& v) { v.window->SetSize(200, 400); }),
        Both("zoomed", [](auto& v) { v.marker->SetZoom(1.6); }),
        Both("marker moved to another corner",
             [](auto& v) { v.marker->SetViewport(0.75, 0.0, 1.0, 0.3); }),
        Both("another camera",
             [](auto& v) {
                 // A new camera object, so the marker must follow a replaced camera, not only
                 // changes to the one it started with.
                 vtkNew<vtkCamera> camera;
                 camera->SetPosition(30, 30, 30);
                 camera->SetFocalPoint(0, 0, 0);
                 v.view->SetActiveCamera(camera);
             }),
        Both("axes shortened", [](auto& v) { v.axes->SetTotalLength(0.5, 1.0, 1.5); }),
    };
    for (const Step& step : steps) {
        step.onLibrary(library);
        step.onView(view);
        const std::vector<uint8_t> expected = library.Picture();
        const std::vector<uint8_t> picture = view.Picture();
        EXPECT_TRUE(picture == expected) << step.name;
        // The marker cameras are compared as well, so equal pictures cannot hide differing camera
        // settings.
        ExpectSameCamera(StateOf(view.MarkerRenderer()->GetActiveCamera()),
                         StateOf(library.MarkerRenderer()->GetActiveCamera()), step.name);

        // A render with nothing changed leaves the marker's camera alone: the library fits
        // its marker again, the view's does not.
        const int libraryFits = library.fits;
        const int viewFits = view.fits;
        // Rendered only to count a fit; this picture is not compared.
        library.Picture();
        EXPECT_TRUE(view.Picture() == picture) << step.name;
        EXPECT_EQ(library.fits, libraryFits + 1) << step.name;
        EXPECT_EQ(view.fits, viewFits) << step.name;
    }
}

// Disabled, the marker leaves the view's renders alone; enabled again, it follows once more.
TEST(ViewOrientationMarker, DisabledLeavesTheViewAndEnabledAgainFollows)
{
    // Rendered first so that the marker's renderer exists before the marker is disabled.
    MarkedView<ViewOrientationMarker> view;
    view.Picture();
    vtkRenderer* markerRenderer = view.MarkerRenderer();
    ASSERT_NE(markerRenderer, nullptr);
    view.marker->SetEnabled(0);
    EXPECT_EQ(view.window->GetRenderers()->GetNumberOfItems(), 1);
    EXPECT_FALSE(view.view->HasObserver(vtkCommand::StartEvent));
    // Turned while the marker is disabled, so the marker misses this change and must catch up when
    // enabled.
    view.view->GetActiveCamera()->Azimuth(90.0);
    view.Picture();

    // The current renderer is set again before enabling, as the constructor does.
    view.marker->SetCurrentRenderer(view.view);
    view.marker->SetEnabled(1);
    view.Picture();
    double viewDirection[3];
    double markerDirection[3];
    view.view->GetActiveCamera()->GetDirectionOfProjection(viewDirection);
    view.MarkerRenderer()->GetActiveCamera()->GetDirectionOfProjection(markerDirection);
    // Matching directions of projection show that the marker took the 90° turn made while it was
    // off.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(markerDirection[i], viewDirection[i], 1e-9);
    }
}

}  // namespace
