/*
 * Keeps the gradient background's quad, mapper and 2D actor from one render to the next. The
 * constructor wires the corner points, two triangles and a four-component colour array into the
 * quad once. Clear clears the colour, and the depth unless it is preserved. UpdateGradient then
 * refreshes the corners and colours only if the size or either background colour moved, and the
 * actor draws the quad as an overlay. ReleaseGraphicsResources frees the kept actor's resources
 * together with the renderer's.
 */
#include "pointcloud/view/view_renderer.h"

#include <algorithm>

#include <vtkCellArray.h>
#include <vtkCullerCollection.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLState.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkTexturedActor2D.h>
#include <vtkUnsignedCharArray.h>
#include <vtk_glew.h>

vtkStandardNewMacro(ViewRenderer);

ViewRenderer::ViewRenderer()
{
    // The corners run counter-clockwise from the bottom left (see UpdateGradient). Triangles 0-1-2
    // and 0-2-3 together cover the quad.
    m_corners->SetNumberOfPoints(4);
    m_quad->SetPoints(m_corners);
    vtkNew<vtkCellArray> triangles;
    const vtkIdType lower[3] = {0, 1, 2};
    const vtkIdType upper[3] = {0, 2, 3};
    triangles->InsertNextCell(3, lower);
    triangles->InsertNextCell(3, upper);
    m_quad->SetPolys(triangles);
    m_colours->SetNumberOfComponents(4);
    m_colours->SetNumberOfTuples(4);
    m_quad->GetPointData()->SetScalars(m_colours);
    m_mapper->SetInputData(m_quad);
    m_actor->SetMapper(m_mapper);

    // No culling: the library's culler takes the bounds of every prop at every render, which
    // for a cloud whose points were just replaced means a pass over all of them, only to leave
    // out props wholly outside the view, which OpenGL clips away at no cost worth the pass.
    GetCullers()->RemoveAllItems();
}

ViewRenderer::~ViewRenderer() = default;

void ViewRenderer::Clear()
{
    // A transparent renderer, a plain colour or a textured background goes to the library's clear.
    if (Transparent() || !GradientBackground || TexturedBackground) {
        vtkOpenGLRenderer::Clear();
        return;
    }
    vtkOpenGLState* state = GetState();
    state->vtkglClearColor(
        static_cast<GLclampf>(Background[0]), static_cast<GLclampf>(Background[1]),
        static_cast<GLclampf>(Background[2]), static_cast<GLclampf>(BackgroundAlpha));
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (!GetPreserveDepthBuffer()) {
        state->vtkglClearDepth(1.0);
        mask |= GL_DEPTH_BUFFER_BIT;
        state->vtkglDepthMask(GL_TRUE);
    }
    state->vtkglColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    state->vtkglClear(mask);

    UpdateGradient();
    // Depth testing is off while the quad draws, so it is not tested against the depth just
    // cleared. It is turned on again for the scene.
    state->vtkglDisable(GL_DEPTH_TEST);
    m_actor->RenderOverlay(this);
    state->vtkglEnable(GL_DEPTH_TEST);
}

// The kept actor is drawn by Clear rather than as a prop of the scene, so its resources are
// released here before the base releases the rest.
void ViewRenderer::ReleaseGraphicsResources(vtkWindow* window)
{
    m_actor->ReleaseGraphicsResources(window);
    vtkOpenGLRenderer::ReleaseGraphicsResources(window);
}

void ViewRenderer::UpdateGradient()
{
    const int* size = GetSize();
    // m_quadSize starts at -1, so the first render always sets the corners.
    if (size[0] != m_quadSize[0] || size[1] != m_quadSize[1]) {
        m_quadSize[0] = size[0];
        m_quadSize[1] = size[1];
        m_corners->SetPoint(0, 0, 0, 0);
        m_corners->SetPoint(1, size[0], 0, 0);
        m_corners->SetPoint(2, size[0], size[1], 0);
        m_corners->SetPoint(3, 0, size[1], 0);
        m_corners->Modified();
    }
    // The -1 starting colours match no colour in 0..1, so the first call sets the colours too.
    if (!std::equal(Background, Background + 3, m_quadBottom) ||
        !std::equal(Background2, Background2 + 3, m_quadTop)) {
        std::copy(Background, Background + 3, m_quadBottom);
        std::copy(Background2, Background2 + 3, m_quadTop);
        // The colours are taken to 0..255 as the library takes them: scaled as floats and cut.
        const float bottom[4] = {static_cast<float>(Background[0] * 255),
                                 static_cast<float>(Background[1] * 255),
                                 static_cast<float>(Background[2] * 255), 255.0f};
        const float top[4] = {static_cast<float>(Background2[0] * 255),
                              static_cast<float>(Background2[1] * 255),
                              static_cast<float>(Background2[2] * 255), 255.0f};
        for (int corner = 0; corner < 4; ++corner) {
            // Corners 0 and 1 are the bottom ones and take Background; corners 2 and 3 take
            // Background2.
            m_colours->SetTuple(corner, corner < 2 ? bottom : top);
        }
        m_colours->Modified();
    }
}
