#include "view_widget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QVTKRenderWindowAdapter.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOpenGLFramebufferObject.h>
#include <vtkOpenGLState.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

ViewWindow::ViewWindow() : QVTKOpenGLWindow(QOpenGLWindow::NoPartialUpdate) {}

bool ViewWindow::IsSceneOpaque() const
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

void ViewWindow::paintGL()
{
    if (RenderWindowAdapter.isNull() || !IsSceneOpaque()) {
        QVTKOpenGLWindow::paintGL();
        return;
    }
    // As the base: VTK's state of the context is Qt's now, renders if VTK's buffers are out of
    // date, then one copy of the picture into the back buffer; Qt swaps it in.
    vtkOpenGLState* state = RenderWindow->GetState();
    state->Reset();
    state->Push();
    state->vtkglDepthFunc(GL_LEQUAL);
    RenderWindowAdapter->paint();
    // Rendering may have made another context current.
    makeCurrent();
    const int* source = RenderWindow->GetSize();
    const QSize target = size() * devicePixelRatio();
    state->PushDrawFramebufferBinding();
    state->vtkglBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    state->vtkglDrawBuffer(GL_BACK);
    RenderWindow->BlitDisplayFramebuffer(0, 0, 0, source[0], source[1], 0, 0, target.width(),
                                         target.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    state->PopDrawFramebufferBinding();
    state->Pop();
}

QImage ViewWindow::GrabPicture()
{
    if (!isValid() || RenderWindowAdapter.isNull() || RenderWindow == nullptr) {
        return QImage();
    }
    makeCurrent();
    vtkOpenGLState* state = RenderWindow->GetState();
    state->Reset();
    state->Push();
    RenderWindowAdapter->paint();
    makeCurrent();
    const int* size = RenderWindow->GetSize();
    QImage picture(size[0], size[1], QImage::Format_RGBX8888);
    state->PushReadFramebufferBinding();
    RenderWindow->GetDisplayFramebuffer()->Bind(GL_READ_FRAMEBUFFER);
    QOpenGLFunctions* gl = context()->functions();
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, size[0], size[1], GL_RGBA, GL_UNSIGNED_BYTE, picture.bits());
    state->PopReadFramebufferBinding();
    state->Pop();
    // GL counts rows from the bottom; the alpha bytes are ignored, so the picture is opaque.
    return picture.mirrored();
}

ViewWidget::ViewWidget(QWidget* parent) : QWidget(parent), m_window(new ViewWindow)
{
    QWidget* container = QWidget::createWindowContainer(m_window, this);
    // The window takes its input from the window system; the container is only its place.
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    container->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ViewWidget::setRenderWindow(vtkGenericOpenGLRenderWindow* window)
{
    m_window->setRenderWindow(window);
}

vtkRenderWindow* ViewWidget::renderWindow() const
{
    return m_window->renderWindow();
}

QVTKInteractor* ViewWidget::interactor() const
{
    return m_window->interactor();
}

QImage ViewWidget::grabFramebuffer()
{
    return m_window->GrabPicture();
}

bool ViewWidget::IsSceneOpaque() const
{
    return m_window->IsSceneOpaque();
}

QWindow* ViewWidget::ViewSurface() const
{
    return m_window;
}

bool ViewWidget::event(QEvent* event)
{
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // The window covers the widget from its top left corner, so positions stay as they are.
            QCoreApplication::sendEvent(m_window, event);
            return true;
        case QEvent::CursorChange:
            m_window->setDefaultCursor(cursor());
            m_window->setCursor(cursor());
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void ViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage picture = m_window->GrabPicture();
    if (picture.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(rect(), picture);
}
