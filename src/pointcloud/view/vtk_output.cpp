/*
 * Installs, once, an output window that drops VTK's deprecation notices and passes every other
 * text to the base output window, set to write to standard error.
 */
#include "pointcloud/view/vtk_output.h"

#include <cstring>

#include <vtkLogger.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkOutputWindow.h>

namespace {

class FilteringOutputWindow : public vtkOutputWindow {
public:
    static FilteringOutputWindow* New();
    vtkTypeMacro(FilteringOutputWindow, vtkOutputWindow);

    void DisplayText(const char* text) override
    {
        // The notice is found by substring, so any text that contains the phrase is dropped,
        // whatever else it says.
        if (text != nullptr && std::strstr(text, "was deprecated for VTK") != nullptr) {
            return;
        }
        vtkOutputWindow::DisplayText(text);
    }
};

vtkStandardNewMacro(FilteringOutputWindow);

}  // namespace

void FilterVtkDeprecationNotices()
{
    // If a filtering window is already installed, an earlier call did the work, so a repeat call
    // changes nothing.
    if (FilteringOutputWindow::SafeDownCast(vtkOutputWindow::GetInstance()) != nullptr) {
        return;
    }
    // VTK's logger would print every message itself, before the output window sees it; the
    // window prints them instead.
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
    vtkNew<FilteringOutputWindow> window;
    window->SetDisplayModeToAlwaysStdErr();
    vtkOutputWindow::SetInstance(window);
}
