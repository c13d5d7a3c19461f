#pragma once

#include <QImage>
#include <QVTKOpenGLWindow.h>
#include <QWidget>

class QVTKInteractor;
class vtkGenericOpenGLRenderWindow;
class vtkRenderWindow;

// The window of its own that VTK draws a 3D view into. It shows each picture by one copy into
// its back buffer and a buffer swap, as a plain VTK window does: no widget of the window around
// it is composed with it, which with a software rasteriser costs more than drawing the points.
// When the picture is opaque (a renderer of the bottom layer covers the whole window and every
// renderer of that layer clears to an opaque background) the base's second full-window pass,
// which sets every pixel's alpha to 1, is left out; any other scene is drawn by the base.
class ViewWindow : public QVTKOpenGLWindow {
    Q_OBJECT

public:
    ViewWindow();

    bool IsSceneOpaque() const;

    // The picture VTK last drew, opaque, rendering first if the scene changed since. Empty while
    // the window cannot draw (not shown yet, or no render window).
    QImage GrabPicture();

protected:
    void paintGL() override;
};

// The 3D view as a widget: holds a ViewWindow, and takes the render window, interactor and
// picture grabs of the Qt VTK widgets. Input sent to the widget itself (a key while it has the
// focus, events made by a program) goes on to the window, where VTK handles it; its cursor is
// the window's.
class ViewWidget : public QWidget {
    Q_OBJECT

public:
    explicit ViewWidget(QWidget* parent = nullptr);

    void setRenderWindow(vtkGenericOpenGLRenderWindow* window);
    vtkRenderWindow* renderWindow() const;
    QVTKInteractor* interactor() const;

    // The picture the view shows now (see ViewWindow::GrabPicture).
    QImage grabFramebuffer();

    bool IsSceneOpaque() const;

    // The window that takes the view's input from the window system; whoever watches the
    // view's keys watches it too.
    QWindow* ViewSurface() const;

protected:
    bool event(QEvent* event) override;
    // Draws the view's picture where a grab of the widgets around it (which cannot read the
    // window's own buffers) would otherwise show nothing.
    void paintEvent(QPaintEvent* event) override;

private:
    ViewWindow* m_window;
};
