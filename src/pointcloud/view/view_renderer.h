#pragma once

#include <vtkNew.h>
#include <vtkOpenGLRenderer.h>

class vtkPoints;
class vtkPolyData;
class vtkPolyDataMapper2D;
class vtkTexturedActor2D;
class vtkUnsignedCharArray;

// The view's renderer. Its gradient background is the library's own picture (one quad of two
// triangles, the bottom colour at the bottom corners and the top colour at the top ones, drawn
// by a 2D actor after the clear), but the quad, its mapper and its actor are kept from one
// render to the next, and the corners and colours are set only when the size or the colours
// change. The library builds and throws away all of it at every render, which with a software
// rasteriser costs about as much as drawing a few thousand points. Any other background (a
// plain colour, a texture, a transparent renderer) is the library's. The renderer culls no
// prop (see the constructor).
class ViewRenderer : public vtkOpenGLRenderer {
public:
    static ViewRenderer* New();
    vtkTypeMacro(ViewRenderer, vtkOpenGLRenderer);

    void Clear() override;
    void ReleaseGraphicsResources(vtkWindow* window) override;

    ViewRenderer(const ViewRenderer&) = delete;
    ViewRenderer& operator=(const ViewRenderer&) = delete;

protected:
    ViewRenderer();
    ~ViewRenderer() override;

private:
    void UpdateGradient();

    vtkNew<vtkPoints> m_corners;
    vtkNew<vtkUnsignedCharArray> m_colours;
    vtkNew<vtkPolyData> m_quad;
    vtkNew<vtkPolyDataMapper2D> m_mapper;
    vtkNew<vtkTexturedActor2D> m_actor;
    int m_quadSize[2] = {-1, -1};
    double m_quadBottom[3] = {-1.0, -1.0, -1.0};
    double m_quadTop[3] = {-1.0, -1.0, -1.0};
};
