/*
 * Sets up the main window's five docks and a floating, frameless dock that carries the lidar
 * visualizer widget, and keeps each dock's toolbar icon and visibility flag in step with the dock.
 * SetUpDocks has to run first, because it creates the dock contents, lays the docks out and
 * connects their visibilityChanged signals to the handlers. Toolbar actions toggle a dock through
 * ToggleDock, which sets the flag and the icon at once. The visibility handlers then write the
 * same flag and icon again from what the dock reports, so a dock closed by its own close button
 * also updates its button. The floating visualizer is kept over the top-left corner of the 3D view
 * by PlaceLidarVisualizer.
 */
#include "windows/mainwindow/ViewerMainwindow.h"

#include <vector>

#include <QAction>
#include <QDockWidget>
#include <QIcon>
#include <QMoveEvent>

#include "files/ui/VrkManagerWindow.h"
#include "lidar_visualizer/ui/LidarVisualizerWidget.h"
#include "notices/ui/AnnouncementWindow.h"
#include "pointcloud/analysis/ui/ViewerSpreedSheetWindow.h"
#include "windows/devicepanel/ControlCenterWindow.h"
#include "windows/devicepanel/ExternalParamWindow.h"
#include "windows/mainwindow/ViewerMainwindow_images.h"
#include "ui_ViewerMainwindow.h"
#include "pointcloud/view/view_widget.h"

// The main window's docks and the floating sensor-model view: their setting up, the tool buttons
// that show and hide them, and the icons that follow their visibility.

using viewer_mainwindow::Image;

namespace {

// Applied to each of the five docks in SetUpDocks; the floating lidar visualizer dock does not get
// it.
const char kDockStyle[] =
    "QDockWidget{border: 1px solid rgb(142,155,188);}"
    "QDockWidget::title{text-align: left; background:rgba(255,255,255,150); padding-left: 5px; "
    "border: 1px solid rgb(142,155,188); border-bottom: 0px}";
}  // namespace

void ViewerMainwindow::SetUpDocks()
{
    // Nesting lets docks be split side by side within one area, not only stacked as tabs.
    setDockNestingEnabled(true);
    QDockWidget* deviceManager = m_ui->dockWidget_device_manager;
    QDockWidget* vrkManager = m_ui->dockWidget_vrk_manager;
    QDockWidget* externalTool = m_ui->dockWidget_external_tool;
    QDockWidget* spreedSheet = m_ui->dockWidget_spreed_sheet;
    QDockWidget* noticeCenter = m_ui->dockWidget_notification_center;
    const std::vector<QDockWidget*> docks = {deviceManager, vrkManager, externalTool, spreedSheet,
                                             noticeCenter};
    // Each dock is taken out first, so that the add and tabify calls below place it from scratch
    // instead of where the generated ui put it.
    for (QDockWidget* dock : docks) {
        removeDockWidget(dock);
    }
    addDockWidget(Qt::LeftDockWidgetArea, deviceManager);
    addDockWidget(Qt::RightDockWidgetArea, externalTool);
    // Result: the right area holds external tool, spreadsheet and notification center as three
    // tabs, and the left area holds device manager and vrk manager as two tabs.
    tabifyDockWidget(externalTool, spreedSheet);
    tabifyDockWidget(spreedSheet, noticeCenter);
    tabifyDockWidget(deviceManager, vrkManager);

    // The contents are created without a parent; setWidget below reparents each one into its dock.
    m_externalParamWindow = new ExternalParamWindow();
    m_controlCenterWindow = new ControlCenterWindow();
    m_spreedSheetWindow = new ViewerSpreedSheetWindow();
    m_vrkManagerWindow = new VrkManagerWindow();
    m_noticeWindow = new AnnouncementWindow();
    deviceManager->setMinimumWidth(360);
    noticeCenter->setMinimumWidth(300);
    deviceManager->setWidget(m_controlCenterWindow);
    vrkManager->setWidget(m_vrkManagerWindow);
    externalTool->setWidget(m_externalParamWindow);
    spreedSheet->setWidget(m_spreedSheetWindow);
    noticeCenter->setWidget(m_noticeWindow);

    for (QDockWidget* dock : docks) {
        dock->setStyleSheet(QLatin1String(kDockStyle));
    }
    // Only the device manager starts visible; the other four start hidden.
    spreedSheet->hide();
    deviceManager->show();
    externalTool->hide();
    vrkManager->hide();
    noticeCenter->hide();
    deviceManager->setWindowTitle(QStringLiteral("Device Manager"));
    vrkManager->setWindowTitle(QStringLiteral("Vrk Manager"));
    externalTool->setWindowTitle(QStringLiteral("Extrinsic Parameter Tool"));
    spreedSheet->setWindowTitle(QStringLiteral("Spreadsheet"));
    noticeCenter->setWindowTitle(QStringLiteral("Notification Center"));

    // Connected after the first show and hide, so the slots first run when the window is shown.
    connect(deviceManager, &QDockWidget::visibilityChanged, this,
            &ViewerMainwindow::DockDeviceManagerVisibleChangedHandle);
    connect(vrkManager, &QDockWidget::visibilityChanged, this,
            &ViewerMainwindow::DockVrkManagerVisibleChangedHandle);
    connect(externalTool, &QDockWidget::visibilityChanged, this,
            &ViewerMainwindow::DockExternalToolVisibleChangedHandle);
    connect(spreedSheet, &QDockWidget::visibilityChanged, this,
            &ViewerMainwindow::DockSpreedSheetVisibleChangedHandle);
    connect(noticeCenter, &QDockWidget::visibilityChanged, this,
            &ViewerMainwindow::DockNoticeCenterVisibleChangedHandle);

    // The visualizer dock is floating and allows no dock area, so it can never be docked. The
    // empty title bar widget and the frameless flags take away its title bar.
    m_dockLidarVisualizer = new QDockWidget(this);
    m_dockLidarVisualizer->setObjectName(QStringLiteral("dock_lidar_visualizer"));
    m_dockLidarVisualizer->setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    m_dockLidarVisualizer->setFloating(true);
    m_dockLidarVisualizer->setAllowedAreas(Qt::NoDockWidgetArea);
    m_dockLidarVisualizer->setTitleBarWidget(new QWidget(m_dockLidarVisualizer));
    m_dockLidarVisualizer->setGeometry(0, 0, 400, 400);
    // The visualizer widget is not created here; it is only placed into the dock.
    m_dockLidarVisualizer->setWidget(m_lidarVisualizerWidget);
    m_dockLidarVisualizer->hide();
    // The size is 400 by 400. The position is overwritten by PlaceLidarVisualizer each time the
    // dock is shown.
    m_dockLidarVisualizer->resize(400, 400);
}

// The menu command only ever shows the device manager, never hides it, and does nothing while the
// flag already says it is visible.
void ViewerMainwindow::action_menu_online_lidar_handle()
{
    if (m_isDeviceManagerVisible) {
        return;
    }
    m_ui->dockWidget_device_manager->show();
    m_ui->dockWidget_device_manager->raise();
    m_isDeviceManagerVisible = true;
    m_ui->actionOpen_Lidar->setIcon(QIcon(Image("ic_topbar_scan_activate.png")));
}

// Chooses the branch from the caller's flag rather than from the dock itself, then writes the flag
// and icon. For example, a flag of false leads to show, raise, a flag of true and onIcon. The
// dock's visibilityChanged handler later writes the same values again.
void ViewerMainwindow::ToggleDock(QDockWidget* dock, bool& isVisible, QAction* action,
                                  const QString& onIcon, const QString& offIcon)
{
    if (isVisible) {
        dock->hide();
        isVisible = false;
        action->setIcon(QIcon(offIcon));
    } else {
        dock->show();
        // Raising a tabified dock makes its tab the current one.
        dock->raise();
        isVisible = true;
        action->setIcon(QIcon(onIcon));
    }
}

void ViewerMainwindow::action_toolbar_online_lidar_handle()
{
    ToggleDock(m_ui->dockWidget_device_manager, m_isDeviceManagerVisible, m_ui->actionOpen_Lidar,
               Image("ic_topbar_scan_activate.png"), Image("ic_topbar_scan_nor.png"));
}

void ViewerMainwindow::action_vrk_manager_handle()
{
    ToggleDock(m_ui->dockWidget_vrk_manager, m_isVrkManagerVisible, m_ui->actionVrk_manager,
               Image("ic_topbar_list_activate.png"), Image("ic_topbar_list_nor.png"));
}

void ViewerMainwindow::action_spreed_sheet_handle()
{
    ToggleDock(m_ui->dockWidget_spreed_sheet, m_isSpreedSheetVisible, m_ui->actionSpread_sheet,
               Image("ic_topbar_datalist_activate.png"), Image("ic_topbar_datalist_nor.png"));
}

void ViewerMainwindow::action_toolbar_external_tool_handle()
{
    ToggleDock(m_ui->dockWidget_external_tool, m_isExternalToolVisible,
               m_ui->action_toolbar_external_tool, Image("ic_extrinsic_cali_on.png"),
               Image("ic_extrinsic_cali_off.png"));
}

// This dock has no visibilityChanged handler, so its flag changes only here. When it is shown, the
// widget refreshes its objects before the dock is moved over the view.
void ViewerMainwindow::action_lidar_visualizer_handle()
{
    if (m_isLidarVisualizerVisible) {
        m_ui->action_lidar_visualizer->setIcon(QIcon(Image("ic_lidar_visualizer_off.png")));
        m_dockLidarVisualizer->hide();
    } else {
        m_ui->action_lidar_visualizer->setIcon(QIcon(Image("ic_lidar_visualizer_on.png")));
        m_dockLidarVisualizer->show();
        m_lidarVisualizerWidget->RefreshLidarObjs();
        PlaceLidarVisualizer();
    }
    m_isLidarVisualizerVisible = !m_isLidarVisualizerVisible;
}

// The view's top-left is taken from its geometry and mapped through this window to screen
// coordinates, because the floating dock is a top-level window. The dock's size is kept.
void ViewerMainwindow::PlaceLidarVisualizer()
{
    const QPoint topLeft = mapToGlobal(m_vtkWidget->geometry().topLeft());
    m_dockLidarVisualizer->setGeometry(QRect(topLeft, m_dockLidarVisualizer->size()));
}

// visibilityChanged also fires when the dock's tab is selected or unselected, so the flag tracks
// whether the tab is current, not only whether the dock is open.
void ViewerMainwindow::DockDeviceManagerVisibleChangedHandle(bool is_visible)
{
    m_ui->actionOpen_Lidar->setIcon(
        QIcon(Image(is_visible ? "ic_topbar_scan_activate.png" : "ic_topbar_scan_nor.png")));
    m_isDeviceManagerVisible = is_visible;
}

void ViewerMainwindow::DockVrkManagerVisibleChangedHandle(bool is_visible)
{
    m_ui->actionVrk_manager->setIcon(
        QIcon(Image(is_visible ? "ic_topbar_list_activate.png" : "ic_topbar_list_nor.png")));
    m_isVrkManagerVisible = is_visible;
}

void ViewerMainwindow::DockSpreedSheetVisibleChangedHandle(bool is_visible)
{
    // Minimizing the main window also reports the dock as hidden; the isMinimized check keeps the
    // data in that case. Switching to another tab does clear it.
    if (!is_visible && !isMinimized()) {
        m_spreedSheetWindow->ClearData();
    }
    m_ui->actionSpread_sheet->setIcon(QIcon(
        Image(is_visible ? "ic_topbar_datalist_activate.png" : "ic_topbar_datalist_nor.png")));
    m_isSpreedSheetVisible = is_visible;
}

void ViewerMainwindow::DockExternalToolVisibleChangedHandle(bool is_visible)
{
    // As with the spreadsheet: a minimize keeps calibration running, but a close or a switch to
    // another tab stops it.
    if (!is_visible && !isMinimized()) {
        m_externalParamWindow->StopCalibration();
    }
    m_ui->action_toolbar_external_tool->setIcon(
        QIcon(Image(is_visible ? "ic_extrinsic_cali_on.png" : "ic_extrinsic_cali_off.png")));
    m_isExternalToolVisible = is_visible;
}

// Only the flag is kept for this dock; it has no toolbar icon here.
void ViewerMainwindow::DockNoticeCenterVisibleChangedHandle(bool is_visible)
{
    m_isNoticeCenterVisible = is_visible;
    if (is_visible) {
        m_ui->dockWidget_notification_center->raise();
    }
}

// Toggles from the flag; the visibility handler then writes the same value back.
void ViewerMainwindow::OnNoticeCenterButtonClicked()
{
    const bool wasVisible = m_isNoticeCenterVisible;
    m_isNoticeCenterVisible = !m_isNoticeCenterVisible;
    if (wasVisible) {
        m_ui->dockWidget_notification_center->hide();
    } else {
        m_ui->dockWidget_notification_center->show();
        m_ui->dockWidget_notification_center->raise();
    }
}

// Keeps the floating visualizer over the view when the main window moves, even while the
// visualizer is hidden. The null check covers moves that arrive before SetUpDocks creates the
// dock.
void ViewerMainwindow::moveEvent(QMoveEvent* event)
{
    if (m_dockLidarVisualizer != nullptr) {
        PlaceLidarVisualizer();
    }
    QMainWindow::moveEvent(event);
}
