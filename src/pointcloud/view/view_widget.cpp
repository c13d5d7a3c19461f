#include "view_widget.h"

#include <QOpenGLContext>
#include <QVTKRenderWindowAdapter.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOpenGLFramebufferObject.h>
#include <vtkOpenGLState.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

ViewWidget::ViewWidget(QWidget* parent) : QVTKOpenGLNativeWidget(parent) {}

bool ViewWidget::IsSceneOpaque() const
{
    if (RenderWindow == nullptr) {
        return false;
    }
    bool covered = false;
    vtkRendererCollection* renderers = RenderWindow->GetRenderers();
    vtkCollectionSimpleIterator it;
    renderers->InitTraversal(it);
    while (vtkRenderer* renderer = renderers->GetNextRenderer(it)) {
        // Renderers of higher layers clear no colour; they draw over the bottom layer.
        if (renderer->GetLayer() != 0 || !renderer->GetErase()) {
            continue;
        }
        if (renderer->GetBackgroundAlpha() < 1.0) {
            return false;
        }
        const double* viewport = renderer->GetViewport();
        if (viewport[0] <= 0.0 && viewport[1] <= 0.0 && viewport[2] >= 1.0 && viewport[3] >= 1.0) {
            covered = true;
        }
    }
    return covered;
}

void ViewWidget::paintGL()
{
    if (RenderWindowAdapter.isNull() || !IsSceneOpaque()) {
        QVTKOpenGLNativeWidget::paintGL();
        return;
    }
    // As the base: VTK's state of the context is Qt's now, renders if VTK's buffers are out of
    // date, then one copy of the picture into the widget's frame buffer.
    vtkOpenGLState* state = RenderWindow->GetState();
    state->Reset();
    state->Push();
    state->vtkglDepthFunc(GL_LEQUAL);
    RenderWindowAdapter->paint();
    // Rendering may have made another context current.
    makeCurrent();
    const int* source = RenderWindow->GetSize();
    const QSize target = size() * effectiveDevicePixelRatio();
    state->PushDrawFramebufferBinding();
    state->vtkglBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    state->vtkglDrawBuffer(GL_COLOR_ATTACHMENT0);
    RenderWindow->BlitDisplayFramebuffer(0, 0, 0, source[0], source[1], 0, 0, target.width(),
                                         target.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    state->PopDrawFramebufferBinding();
    state->Pop();
}
