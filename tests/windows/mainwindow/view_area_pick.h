// What the main window's area pick tests do in the 3D view: find where a ground point is drawn,
// and drag a band over the view as the operator does.
#pragma once

#include <cmath>

#include <QPoint>
#include <QSize>
#include <QTest>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include "pointcloud/view/view_widget.h"

namespace quend::test {

// Widget position of the ground point (x, y, 0) in the view's first renderer (origin top left,
// as Qt counts).
inline QPoint GroundToWidget(ViewWidget* widget, double x, double y)
{
    vtkRenderer* renderer = widget->renderWindow()->GetRenderers()->GetFirstRenderer();
    renderer->SetWorldPoint(x, y, 0.0, 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    const double ratio = widget->devicePixelRatioF();
    return QPoint(static_cast<int>(std::lround(d[0] / ratio)),
                  widget->height() - 1 - static_cast<int>(std::lround(d[1] / ratio)));
}

// Waits until the view's own window draws and takes input at the widget's size: the window
// system shows it a little after the main window, and until then input sent to the view finds
// no interactor and positions taken from the render window are those of its old size.
inline bool ViewWindowReady(ViewWidget* widget)
{
    return QTest::qWaitFor(
        [widget] {
            const int* size = widget->renderWindow()->GetSize();
            const QSize expected = widget->size() * widget->devicePixelRatioF();
            return !widget->grabFramebuffer().isNull() && size[0] == expected.width() &&
                   size[1] == expected.height();
        },
        30000);
}

// Presses the left button at `from`, moves through the middle to `to` and releases it there.
inline void DragBand(ViewWidget* widget, QPoint from, QPoint to)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(widget, (from + to) / 2);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
}

}  // namespace quend::test
