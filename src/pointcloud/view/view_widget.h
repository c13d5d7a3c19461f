#pragma once

#include <QVTKOpenGLNativeWidget.h>

// The Qt VTK widget of the 3D views. It hands the picture VTK rendered to Qt as its base does,
// by one copy into the widget's frame buffer, but leaves out the base's second full-window
// pass that sets every pixel's alpha to 1 when the picture already is opaque: when a renderer
// of the bottom layer covers the whole window and every renderer of that layer clears to an
// opaque background. With a software rasteriser that pass costs as much as a copy of the
// window. Any other scene is passed on to the base unchanged.
class ViewWidget : public QVTKOpenGLNativeWidget {
    Q_OBJECT

public:
    explicit ViewWidget(QWidget* parent = nullptr);

    // Whether the picture in the window's buffers is opaque everywhere, so that the alpha pass
    // can be left out.
    bool IsSceneOpaque() const;

protected:
    void paintGL() override;
};
