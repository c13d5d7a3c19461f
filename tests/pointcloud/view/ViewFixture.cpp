/*
 * Provides the off-screen bench the view tests share. SetUp renders into a hidden square window
 * through the visualizer and attaches a generic interactor, whose mouse and key events the tests
 * drive by hand through Drag, Click and PressKey. ToDisplay converts world points to window pixels
 * so those events can aim at known points, and Capture renders, writes a PNG named by the test and
 * returns the RGB pixels for checks. Patch and AddCloud build and add simple grids of points.
 */
#include "ViewFixture.h"

#include <pcl/visualization/point_cloud_color_handlers.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

namespace quend::test {

std::array<int, 3> Image::At(int x, int y) const
{
    // Pixels are packed rows of three bytes: in a 4-wide image, (1, 2) starts at byte (2 × 4 + 1)
    // × 3 = 27.
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::vector<uint8_t> RenderedRgba(vtkRenderWindow* window)
{
    window->Render();
    const int* size = window->GetSize();
    vtkNew<vtkUnsignedCharArray> pixels;
    // Reads the whole window from the back buffer as four bytes per pixel and returns a copy of
    // them.
    window->GetRGBACharPixelData(0, 0, size[0] - 1, size[1] - 1, 0, pixels);
    const uint8_t* data = pixels->GetPointer(0);
    return {data, data + pixels->GetNumberOfValues()};
}

void ViewFixture::SetUp()
{
    m_window = vtkSmartPointer<vtkRenderWindow>::New();
    // Off-screen rendering lets the tests run without a visible window.
    m_window->SetOffScreenRendering(1);
    m_renderer = vtkSmartPointer<vtkRenderer>::New();
    m_window->AddRenderer(m_renderer);
    m_view = std::make_unique<Kyt_pcl_visualizer>("Viewer", m_renderer, m_window);
    // The library sizes the window from the screen; the tests want a known square.
    m_window->SetSize(kSize, kSize);
    m_interactor = vtkSmartPointer<vtkGenericRenderWindowInteractor>::New();
    // The camera styles start a timer for every drag; a generic interactor grants one only when
    // someone answers its request, as the Qt widget's interactor does.
    vtkNew<vtkCallbackCommand> grantTimer;
    grantTimer->SetCallback([](vtkObject*, unsigned long, void*, void*) {});
    m_interactor->AddObserver(vtkCommand::CreateTimerEvent, grantTimer);
    m_view->setupInteractor(m_interactor, m_window);
    // The tests need the visualizer's own style; if the cast fails, the assertion ends SetUp here.
    m_style = Kyt_pcl_visualizer_interactor_style::SafeDownCast(m_view->getInteractorStyle());
    ASSERT_NE(m_style, nullptr);
    // The same gradient the widget test checks.
    m_view->setGradientBackground(0, 0, 0, 0, 0, 0.2, 0);
}

void ViewFixture::TearDown()
{
    // The visualizer is released while the fixture still holds the window and renderer it was
    // given.
    m_view.reset();
}

Image ViewFixture::Capture(const std::string& name)
{
    m_window->Render();
    vtkNew<vtkWindowToImageFilter> grab;
    grab->SetInput(m_window);
    // Three bytes per pixel, the layout Image::At indexes.
    grab->SetInputBufferTypeToRGB();
    grab->ReadFrontBufferOff();
    grab->Update();

    vtkNew<vtkPNGWriter> writer;
    writer->SetFileName((std::string(QUEND_VIEW_TEST_OUTPUT_DIR) + "/" + name + ".png").c_str());
    writer->SetInputConnection(grab->GetOutputPort());
    writer->Write();

    vtkImageData* data = grab->GetOutput();
    Image image;
    image.width = data->GetDimensions()[0];
    image.height = data->GetDimensions()[1];
    const auto* pixels = static_cast<const uint8_t*>(data->GetScalarPointer());
    // Copies width × height × 3 bytes, one RGB triple per pixel.
    image.rgb.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * 3);
    return image;
}

std::array<int, 2> ViewFixture::ToDisplay(double x, double y, double z)
{
    // The homogeneous w of 1 makes this a point rather than a direction.
    m_renderer->SetWorldPoint(x, y, z, 1.0);
    m_renderer->WorldToDisplay();
    const double* d = m_renderer->GetDisplayPoint();
    // Display coordinates are rounded to the nearest pixel; they follow the renderer's current
    // camera and window size, so callers place the camera and render first.
    return {static_cast<int>(std::lround(d[0])), static_cast<int>(std::lround(d[1]))};
}

void ViewFixture::AddCloud(const pcl::PointCloud<pcl::PointXYZ>::Ptr& cloud, const std::string& id,
                           uint8_t r, uint8_t g, uint8_t b, double pointSize)
{
    pcl::visualization::PointCloudColorHandlerCustom<pcl::PointXYZ> colour(cloud, r, g, b);
    ASSERT_TRUE(m_view->addPointCloud<pcl::PointXYZ>(cloud, colour, id));
    m_view->setPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE,
                                             pointSize, id);
}

void ViewFixture::PlaceCamera(double px, double py, double pz)
{
    vtkCamera* camera = m_renderer->GetActiveCamera();
    camera->SetPosition(px, py, pz);
    camera->SetFocalPoint(0, 0, 0);
}

void ViewFixture::Drag(std::array<int, 2> from, std::array<int, 2> to)
{
    m_interactor->SetEventInformation(from[0], from[1], 0, 0);
    m_interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    // A midpoint move and then the end move give the style motion between press and release: from
    // (10, 10) to (30, 20) it sees (20, 15), then (30, 20).
    m_interactor->SetEventInformation((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, 0, 0);
    m_interactor->InvokeEvent(vtkCommand::MouseMoveEvent);
    m_interactor->SetEventInformation(to[0], to[1], 0, 0);
    m_interactor->InvokeEvent(vtkCommand::MouseMoveEvent);
    m_interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
}

void ViewFixture::Click(std::array<int, 2> at, bool shift, bool alt)
{
    // The fourth argument is the shift flag; control stays off.
    m_interactor->SetEventInformation(at[0], at[1], 0, shift ? 1 : 0);
    m_interactor->SetAltKey(alt ? 1 : 0);
    m_interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    m_interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
    // Alt is reset so later events are unaffected.
    m_interactor->SetAltKey(0);
}

void ViewFixture::PressKey(const char* keySym, char keyCode, bool ctrl, bool shift, bool alt)
{
    // A key is sent as press, character and release, then the key state and alt are cleared so
    // later events carry none of it.
    m_interactor->SetKeyEventInformation(ctrl ? 1 : 0, shift ? 1 : 0, keyCode, 1, keySym);
    m_interactor->SetAltKey(alt ? 1 : 0);
    m_interactor->InvokeEvent(vtkCommand::KeyPressEvent);
    m_interactor->InvokeEvent(vtkCommand::CharEvent);
    m_interactor->InvokeEvent(vtkCommand::KeyReleaseEvent);
    m_interactor->SetKeyEventInformation(0, 0, 0, 0, nullptr);
    m_interactor->SetAltKey(0);
}

pcl::PointCloud<pcl::PointXYZ>::Ptr Patch(float x0, float y0, int columns, int rows)
{
    auto cloud = std::make_shared<pcl::PointCloud<pcl::PointXYZ>>();
    // Points are one unit apart with columns in the outer loop: Patch(0, 0, 2, 3) gives (0,0),
    // (0,1), (0,2), (1,0), (1,1), (1,2).
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            cloud->push_back(pcl::PointXYZ(x0 + c, y0 + r, 0.0f));
        }
    }
    return cloud;
}

}  // namespace quend::test
