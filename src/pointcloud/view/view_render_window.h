#pragma once

#include <vtkGenericOpenGLRenderWindow.h>

// The view's render window. At the end of each render the library copies the picture it drew,
// and its depth, into the buffer the picture is shown from; nothing reads depth from there
// (depth is read from the buffer drawn into), and with a software rasteriser the depth copy
// costs as much as the picture's. This window copies the picture alone. Multisampled, stereo
// and undisplayed renders are the library's.
class ViewRenderWindow : public vtkGenericOpenGLRenderWindow {
public:
    static ViewRenderWindow* New();
    vtkTypeMacro(ViewRenderWindow, vtkGenericOpenGLRenderWindow);

    void Frame() override;

    ViewRenderWindow(const ViewRenderWindow&) = delete;
    ViewRenderWindow& operator=(const ViewRenderWindow&) = delete;

protected:
    ViewRenderWindow() = default;
    ~ViewRenderWindow() override = default;
};
