/*
 * View commands for the 3D point cloud: camera presets, the grid, the colour bar, point size and
 * frame window, clearing, merged repaint requests and the F11 full view. Most commands change
 * m_visualizer and then call Render, which repaints through the VTK widget's render window and
 * does nothing while m_visualizer is null. The grid flag is read by the camera reset, the colour
 * bar type and visibility are read by range changes, and the full-view flag and saved geometry
 * carry state between the two halves of ToggleFullView.
 */
#include "windows/mainwindow/ViewerMainwindow.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <vtkGenericOpenGLRenderWindow.h>

#include "core/ViewerCore.h"
#include "files/TuvPlayer.h"
#include "pointcloud/ComputePclModule.h"
#include "pointcloud/analysis/ui/ViewerSpreedSheetWindow.h"
#include "pointcloud/view/Kyt_pcl_visualizer.h"
#include "pointcloud/view/feed/UpdatePointCloudHandler.h"
#include "windows/mainwindow/PclPlayToolbar.h"
#include "windows/mainwindow/PclPropertyToolbar.h"
#include "ui_ViewerMainwindow.h"
#include "pointcloud/view/view_widget.h"

// The main window's view commands: the camera, the grid, the colour bar, point size and frame
// window, the repaint of the 3D view and its full view.

void ViewerMainwindow::Render()
{
    if (m_visualizer != nullptr) {
        m_vtkWidget->renderWindow()->Render();
    }
}

// Clears both frame sources, the spreadsheet and the point clouds of viewport 0, then repaints.
void ViewerMainwindow::action_clear_handle()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetComputePclModule() != nullptr) {
        core->GetComputePclModule()->ClearFrames();
    }
    if (core != nullptr && core->GetTuvPlayer() != nullptr) {
        core->GetTuvPlayer()->ClearFrames();
    }
    m_spreedSheetWindow->ClearData();
    if (m_visualizer != nullptr) {
        m_visualizer->removeAllPointClouds(0);
    }
    Render();
}

void ViewerMainwindow::action_grid_map_handle()
{
    if (m_visualizer == nullptr) {
        return;
    }
    if (m_isGridVisible) {
        m_visualizer->removeGrid();
    } else {
        m_visualizer->addGrid();
    }
    // The flag flips only when a visualizer exists.
    m_isGridVisible = !m_isGridVisible;
    Render();
}

void ViewerMainwindow::action_right_view_handle()
{
    if (m_visualizer != nullptr) {
        m_visualizer->setRightViewCamera();
        Render();
    }
}

void ViewerMainwindow::action_front_view_handle()
{
    if (m_visualizer != nullptr) {
        m_visualizer->setFrontViewCamera();
        Render();
    }
}

void ViewerMainwindow::action_top_view_handle()
{
    if (m_visualizer != nullptr) {
        m_visualizer->setTopViewCamera();
        Render();
    }
}

void ViewerMainwindow::action_back_view_handle()
{
    if (m_visualizer != nullptr) {
        m_visualizer->setBackViewCamera();
        Render();
    }
}

void ViewerMainwindow::action_reset_camera_handle()
{
    if (m_visualizer == nullptr) {
        return;
    }
    // The grid is taken out while the camera fits the scene, so it fits the points only.
    if (m_isGridVisible) {
        m_visualizer->removeGrid();
        m_visualizer->resetCamera();
        m_visualizer->addGrid();
    } else {
        m_visualizer->resetCamera();
    }
    Render();
}

// Type 1 maps to reflectivity, 3 to distance and 4 to elevation; any other type, a hidden bar or
// calibration removes the bar. Type and visibility are stored even when calibration hides the bar:
// type 3 shown during calibration stores 3 and true, with no bar drawn.
void ViewerMainwindow::MsgColorBarChangedHandle(int type, bool visible)
{
    if (m_visualizer == nullptr) {
        return;
    }
    const bool shown = visible && !m_isCalibrating;
    if (shown && type == 1) {
        m_visualizer->addColorBar(ColorBarType::Reflectivity);
    } else if (shown && type == 3) {
        m_visualizer->addColorBar(ColorBarType::Distance);
    } else if (shown && type == 4) {
        m_visualizer->addColorBar(ColorBarType::Elevation);
    } else {
        m_visualizer->removeColorBar();
    }
    m_colorBarType = type;
    m_isColorBarVisible = visible;
    Render();
}

// Range types use different codes from bar types: range 0 is distance, matching bar type 3, and
// range 1 is height, matching bar type 4. The bar is redrawn only when it is on screen and of the
// matching kind. Other range types return without a repaint.
void ViewerMainwindow::MsgColorBarRangeChangedHandle(int type, float min, float max)
{
    if (m_visualizer == nullptr) {
        return;
    }
    if (type == 0) {
        m_visualizer->setDistanceColorRange(min, max);
        if (m_isColorBarVisible && !m_isCalibrating && m_colorBarType == 3) {
            m_visualizer->addColorBar(ColorBarType::Distance);
        }
    } else if (type == 1) {
        m_visualizer->setHeightColorRange(min, max);
        if (m_isColorBarVisible && !m_isCalibrating && m_colorBarType == 4) {
            m_visualizer->addColorBar(ColorBarType::Elevation);
        }
    } else {
        return;
    }
    Render();
}

void ViewerMainwindow::MsgPointSizeChangedHandle(int point_size)
{
    if (m_pointCloudHandler != nullptr) {
        m_pointCloudHandler->SetPointSize(point_size);
    }
}

void ViewerMainwindow::MsgFrameWindowSizeChangedHandle(int size)
{
    qDebug("window size changed");
    if (m_pointCloudHandler != nullptr) {
        m_pointCloudHandler->SetFrameWindowSize(size);
    }
}

// Type 1 turns on area picking with a cross cursor, type 0 turns it off with the arrow cursor, and
// other values are ignored.
void ViewerMainwindow::MsgVtkCursorChangeHandle(int type)
{
    if (m_visualizer == nullptr) {
        return;
    }
    if (type == 1) {
        m_visualizer->setAreaPickingMode(true);
        m_vtkWidget->setCursor(Qt::CrossCursor);
    } else if (type == 0) {
        m_visualizer->setAreaPickingMode(false);
        m_vtkWidget->setCursor(Qt::ArrowCursor);
    }
}

void ViewerMainwindow::msg_update_vtkwidget_handle()
{
    // Schedules the repaint: the view renders once at the next pass of the event loop, however
    // many requests came before it.
    if (m_renderScheduled) {
        return;
    }
    m_renderScheduled = true;
    // The flag is cleared before Render, so a request made during the render schedules one more
    // pass. The lambda does not run if this window is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_renderScheduled = false;
        Render();
    });
}

bool ViewerMainwindow::eventFilter(QObject* watched, QEvent* event)
{
    // The view's keys reach its window when the window system gives it the focus.
    const bool view = watched == m_vtkWidget || watched == m_vtkWidget->ViewSurface();
    // F11 on the view or its surface is consumed here. A resize of the view re-places the floating
    // visualizer and still passes the event on.
    if (view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F11) {
        ToggleFullView();
        return true;
    }
    if (watched == m_vtkWidget && event->type() == QEvent::Resize &&
        m_dockLidarVisualizer != nullptr) {
        PlaceLidarVisualizer();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Entering hides the toolbars, menu bar, status bar and every dock, and spreads the window
// frameless over its old frame. Leaving restores the frame and the saved geometry and shows the
// toolbars, menu bar, status bar and device manager; the other four docks stay hidden.
void ViewerMainwindow::ToggleFullView()
{
    QWidget* const docks[] = {m_ui->dockWidget_external_tool, m_ui->dockWidget_vrk_manager,
                              m_ui->dockWidget_notification_center, m_ui->dockWidget_spreed_sheet};
    if (!m_isFullView) {
        for (QWidget* widget :
             {static_cast<QWidget*>(m_ui->toolBar_basic_function),
              static_cast<QWidget*>(m_playToolbar), static_cast<QWidget*>(m_propertyToolbar),
              static_cast<QWidget*>(menuBar()),
              static_cast<QWidget*>(m_ui->dockWidget_device_manager)}) {
            widget->hide();
        }
        for (QWidget* dock : docks) {
            dock->hide();
        }
        statusBar()->hide();
        // The frameless window takes the outer rectangle of the framed one, so the view fills
        // what the window covered with its title bar.
        const QRect frame = frameGeometry();
        // The inner geometry is saved, because setGeometry on the way back takes inner geometry.
        m_normalGeometry = geometry();
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
        // Changing the window flags hides the window, so it is shown again before it is placed.
        show();
        setGeometry(frame);
    } else {
        setWindowFlags(windowFlags() & ~Qt::FramelessWindowHint);
        show();
        setGeometry(m_normalGeometry);
        QCoreApplication::processEvents();
        for (QWidget* widget :
             {static_cast<QWidget*>(m_ui->toolBar_basic_function),
              static_cast<QWidget*>(m_playToolbar), static_cast<QWidget*>(m_propertyToolbar),
              static_cast<QWidget*>(menuBar()),
              static_cast<QWidget*>(m_ui->dockWidget_device_manager)}) {
            widget->show();
        }
        for (QWidget* dock : docks) {
            dock->hide();
        }
        statusBar()->show();
    }
    m_isFullView = !m_isFullView;
}
