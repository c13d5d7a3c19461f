/*
 * Builds the main window in a fixed order: the form, tool bars, status bar and parentless dialogs,
 * then the docks, then the render window, visualizer and point-cloud handler, and last the action
 * and signal connections. The visualizer and the handler are raw pointers that ReleaseView
 * deletes. ReleaseView runs from closeEvent, and again from the destructor, where it only matters
 * for a window that was never closed. closeEvent first saves the settings and closes the tool
 * dialogs. The status texts, the notice button's image and the colour-bar type are the small state
 * the other slots update.
 */
#include "windows/mainwindow/ViewerMainwindow.h"

#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include "core/StatusBarPrinter.h"
#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "firmware/ui/UpdateFirmwareWindow.h"
#include "lidar_visualizer/ui/LidarVisualizerWidget.h"
#include "notices/CloudControlServiceManager.h"
#include "notices/ui/AnnouncementWindow.h"
#include "pointcloud/ComputePclModule.h"
#include "pointcloud/analysis/AnalyzePclModule.h"
#include "pointcloud/analysis/ui/ViewerSpreedSheetWindow.h"
#include "pointcloud/view/Kyt_pcl_visualizer.h"
#include "pointcloud/view/feed/UpdatePointCloudHandler.h"
#include "pointcloud/view/view_render_window.h"
#include "pointcloud/view/view_renderer.h"
#include "pointcloud/view/view_widget.h"
#include "pointcloud/view/vtk_output.h"
#include "widgets/PromptSeam.h"
#include "widgets/UiResources.h"
#include "windows/devicepanel/ExternalParamWindow.h"
#include "windows/devicepanel/ResetDeviceDialog.h"
#include "windows/mainwindow/AboutDialog.h"
#include "windows/mainwindow/BackGridPropertyDialog.h"
#include "windows/mainwindow/OptionsDialog.h"
#include "windows/mainwindow/PclPlayToolbar.h"
#include "windows/mainwindow/PclPropertyToolbar.h"
#include "windows/mainwindow/point_cloud_feed.h"
#include "windows/mainwindow/QuendBeforeUseDialog.h"
#include "windows/settings/DeviceSettingsDialog.h"
#include "ui_ViewerMainwindow.h"

// The window's building and wiring, its closing and its status bar. The docks, the file, view
// and tool commands are defined in the ViewerMainwindow_*.cpp files beside this one.

namespace {

// This is the same key the before-use dialog writes when its OK button is pressed.
const QString kKeyBeforeUseNotice = QStringLiteral("before_use_notice_enable");
const QString kLogo = QStringLiteral(":/Kyt View Resource/QUEND_PC_logo@256px.png");

const char kWindowStyle[] = "QMainWindow{background-color:rgb(214,219,233)}";
const char kMenuBarStyle[] =
    "QMenuBar{background-color:rgba(214,219,233,255)}"
    "QMenuBar::item:selected{background-color:rgb(229,243,255);"
    "border:1px solid rgba(155,167,183,100);}"
    "QMenuBar::item:pressed{background-color:rgba(234,240,255,255);color:rgb(0,0,0);"
    "border:1px solid rgb(155,167,183);border-bottom:0px;}";
const char kMenuStyle[] =
    "QMenu{background-color:rgb(234,240,255);border:1px solid rgb(155,167,183);}"
    "QMenu::item{color:rgb(0,0,0);margin:2px;padding-left:30px;padding-right:30px;"
    "border:2px solid transparent;}"
    "QMenu::item:selected{background-color:rgb(144,200,246);}"
    "QMenu::separator{height:1px;background:rgb(155,167,183);margin-left:30px;margin-right:5px;}"
    "QMenu::indicator{width:15px;height:15px;}"
    "QMenu::indicator:unchecked{image:url(:/Kyt View Resource/no.png);}"
    "QMenu::indicator:checked{image:url(:/Kyt View Resource/ic_checked.png);}"
    "QMenu::right-arrow{width:10px;height:10px;}";
const char kBasicToolBarStyle[] =
    "QToolBar{border: 0px; background-color:rgba(214,219,233,255)}"
    "QToolBar::separator{width:1px; background:rgb(142,155,188);margin-top:2px; "
    "margin-bottom:2px; spacing: 1px}";
const char kToolBarStyle[] = "QToolBar{border: 0px; background-color:rgba(214,219,233,255)}";
const char kStatusBarStyle[] =
    "QStatusBar{color: white; background-color:#7d7dff}QStatusBar::item{border:0px}";
const char kStatusLabelStyle[] = "QLabel{border: 0px; color:rgba(255,255,255,255)}";

// The image name replaces %1, so "ic_notice.png" becomes the url of that file in the resource
// folder.
QString NoticeButtonStyle(const char* image)
{
    return QStringLiteral(
               "QPushButton{width:20px;height:20px;border:none;background:transparent;"
               "margin-bottom:2px;margin-right:15px;image:url(:/Kyt View Resource/%1);}")
        .arg(QLatin1String(image));
}

// The dialogs' frame: a title with the close button only.
void GiveDialogFrame(QWidget* dialog, const QString& title, bool closeButtonOnly)
{
    dialog->setWindowIcon(QIcon(kLogo));
    dialog->setWindowTitle(title);
    // setWindowFlags replaces all flags with the close-button hint. The firmware window passes
    // false and keeps the flags it was built with.
    if (closeButtonOnly) {
        dialog->setWindowFlags(Qt::WindowCloseButtonHint);
    }
}
}  // namespace

ViewerMainwindow::ViewerMainwindow() : QMainWindow(nullptr), m_ui(new Ui::Kyt_view_mainwindow)
{
    // Before the first of the window's two 3D views draws.
    FilterVtkDeprecationNotices();
    LoadUiResources();
    // The order matters: SetUpView needs the view widget and grid dialog that SetUpForm makes, and
    // ConnectSignals connects the point-cloud handler that SetUpView creates, so neither may move
    // earlier.
    SetUpForm();
    SetUpDocks();
    SetUpView();
    ConnectActions();
    ConnectSignals();
    BuildAdapterMenu();

    ViewerCore* core = ViewerCore::GetInstance();
    // Without a core or its printer, nothing is attached and the constructor still completes.
    if (core != nullptr && core->GetStatusBarPrinter() != nullptr) {
        core->GetStatusBarPrinter()->AttachMainWindow(this);
    }
    // Index 1 is reflectivity, matching the colour bar SetUpView adds and the property tool bar's
    // starting coding. The calibration re-apply therefore keeps reflectivity until the tool bar
    // reports another type.
    m_colorBarType = 1;
}

ViewerMainwindow::~ViewerMainwindow()
{
    // The base class hides the docks while it destroys them, and their visibility slots must not
    // run on a window whose members are gone.
    for (QObject* child : findChildren<QObject*>()) {
        // This drops every connection from a child object to this window, whatever its signal.
        disconnect(child, nullptr, this, nullptr);
    }
    // A window destroyed without being closed still lets go of its view before its widgets go.
    ReleaseView();
    // The dialogs that hold device links or worker threads go first, while the devices, the
    // docks and the view they may reach still exist.
    m_fileConverterDialog.reset();
    m_resetDialog.reset();
    m_settingsDialog.reset();
    m_firmwareWindow.reset();
    m_aboutDialog.reset();
    m_optionsDialog.reset();
    m_gridDialog.reset();
    m_adapterActions.clear();
}

void ViewerMainwindow::SetUpForm()
{
    // setupUi must run first, because every m_ui member used below is created by it.
    m_ui->setupUi(this);
    setStyleSheet(QLatin1String(kWindowStyle));
    m_ui->menubar->setStyleSheet(QLatin1String(kMenuBarStyle));
    for (QMenu* menu : {m_ui->menuFile, m_ui->menuTools, m_ui->menuNet_Adapter, m_ui->menuAbout}) {
        menu->setStyleSheet(QLatin1String(kMenuStyle));
    }

    m_actionRefreshAdapter = new QAction(QStringLiteral("Refresh Adapter    "), this);
    m_actionRefreshAdapter->setObjectName(QStringLiteral("action_refresh_adapter"));
    m_ui->menuNet_Adapter->addAction(m_actionRefreshAdapter);
    // The separator sets the refresh entry apart from the entries added to the menu after it.
    m_ui->menuNet_Adapter->addSeparator();

    m_playToolbar = new PclPlayToolbar();
    m_propertyToolbar = new PclPropertyToolbar();
    m_gridDialog = std::make_unique<BackGridPropertyDialog>();
    m_firmwareWindow = std::make_unique<UpdateFirmwareWindow>();
    m_optionsDialog = std::make_unique<OptionsDialog>();
    m_aboutDialog = std::make_unique<AboutDialog>();
    m_settingsDialog = std::make_unique<DeviceSettingsDialog>();
    m_resetDialog = std::make_unique<ResetDeviceDialog>();

    // The form's central widget only holds the place of the 3D view.
    m_vtkWidget = new ViewWidget(this);
    m_vtkWidget->setObjectName(QStringLiteral("vtk_widget"));
    setCentralWidget(m_vtkWidget);

    m_lidarVisualizerWidget = new LidarVisualizerWidget(this);

    GiveDialogFrame(m_gridDialog.get(), QStringLiteral("Grid Property"), true);
    GiveDialogFrame(m_firmwareWindow.get(), QStringLiteral("Firmware Upgrade"), false);
    GiveDialogFrame(m_optionsDialog.get(), QStringLiteral("Options"), true);
    GiveDialogFrame(m_aboutDialog.get(), QStringLiteral("Quend"), true);
    GiveDialogFrame(m_settingsDialog.get(), QStringLiteral("Settings"), true);
    GiveDialogFrame(m_resetDialog.get(), QStringLiteral("Reset"), true);

    m_ui->toolBar_basic_function->setStyleSheet(QLatin1String(kBasicToolBarStyle));
    m_playToolbar->setStyleSheet(QLatin1String(kToolBarStyle));
    m_propertyToolbar->setStyleSheet(QLatin1String(kToolBarStyle));
    addToolBar(Qt::TopToolBarArea, m_propertyToolbar);
    // The break starts a new row, so the play tool bar sits below the property tool bar in the top
    // area.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_playToolbar);

    // With no context menu, right-clicking a tool bar or dock title does not offer the window's
    // list of bars and docks to hide.
    setContextMenuPolicy(Qt::NoContextMenu);
    m_labelStatus1 = new QLabel(this);
    m_labelStatus1->setObjectName(QStringLiteral("label_status_1"));
    m_labelStatus2 = new QLabel(this);
    m_labelStatus2->setObjectName(QStringLiteral("label_status_2"));
    m_pushButtonNotice = new QPushButton(this);
    m_pushButtonNotice->setObjectName(QStringLiteral("pushButton_notice"));
    // The active image promises notices to come; with no announcement service configured none
    // can, and the plain image stays until a count says otherwise.
    const CloudControlServiceManager* noticeService = CloudControlServiceManager::GetInstance();
    // IsServiceConfigured only picks the first image; MsgNoticeCountChangedHandle replaces it with
    // each count that arrives.
    m_pushButtonNotice->setStyleSheet(NoticeButtonStyle(
        noticeService != nullptr && noticeService->IsServiceConfigured() ? "ic_notice_active.png"
                                                                         : "ic_notice.png"));
    for (QLabel* label : {m_labelStatus1, m_labelStatus2}) {
        label->setStyleSheet(QLatin1String(kStatusLabelStyle));
        // Each text keeps at least 200 pixels, so a short first text does not pull the second one
        // to the left.
        label->setMinimumWidth(200);
        statusBar()->addWidget(label);
    }
    // As a permanent widget, the button stays at the right end and is not covered by temporary
    // status messages.
    statusBar()->addPermanentWidget(m_pushButtonNotice);
    statusBar()->setStyleSheet(QLatin1String(kStatusBarStyle));
    m_pushButtonNotice->installEventFilter(this);
    m_pushButtonNotice->setCursor(Qt::PointingHandCursor);
    connect(m_pushButtonNotice, &QPushButton::clicked, this,
            &ViewerMainwindow::OnNoticeCenterButtonClicked);
    m_labelStatus1->setText(QStringLiteral("Ready..."));

    // An action group is exclusive by default, so at most one adapter action placed in it can be
    // checked at a time.
    m_adapterActionGroup = new QActionGroup(this);
    m_adapterActionGroup->setObjectName(QStringLiteral("adapter_action_group"));

    m_optionsDialog->hide();
    m_aboutDialog->hide();
    m_settingsDialog->hide();
    m_firmwareWindow->hide();

    // Both the widget and its drawing surface are filtered, so keys and resizes reach eventFilter
    // whichever of the two receives them.
    m_vtkWidget->installEventFilter(this);
    m_vtkWidget->ViewSurface()->installEventFilter(this);
    // The LAS open entry is both disabled and hidden, so neither the menu nor a shortcut can
    // trigger it, though ConnectActions still connects it.
    m_ui->action_menu_open_las->setEnabled(false);
    m_ui->action_menu_open_las->setVisible(false);
}

void ViewerMainwindow::SetUpView()
{
    auto renderer = vtkSmartPointer<ViewRenderer>::New();
    auto renderWindow = vtkSmartPointer<ViewRenderWindow>::New();
    // Points and grid lines are drawn without multisampling, which would cost a software
    // rasteriser several times the draw.
    renderWindow->SetMultiSamples(0);
    // An opaque background leaves every pixel of the picture opaque, so the view widget hands it
    // to Qt without a pass that makes it so.
    renderer->SetBackgroundAlpha(1.0);
    renderWindow->AddRenderer(renderer);
    m_vtkWidget->setRenderWindow(renderWindow);

    // The visualizer is a raw pointer owned by the window and deleted only in ReleaseView.
    m_visualizer = new Kyt_pcl_visualizer("Viewer", renderer, renderWindow);
    m_visualizer->setupInteractor(m_vtkWidget->interactor(), m_vtkWidget->renderWindow());
    m_visualizer->addOrientationMarker(true, m_vtkWidget->interactor());
    m_visualizer->setDesiredUpdateRate(0);
    m_visualizer->setGradientBackground(0, 0, 0, 0, 0, 0.2, 0);
    m_visualizer->addGrid();
    // The grid dialog holds this visualizer until ReleaseView detaches it, just before deleting
    // it.
    m_gridDialog->AttachVisualizer(m_visualizer);
    m_visualizer->setDefaultCamera();
    m_visualizer->addColorBar(ColorBarType::Reflectivity);
    // One immediate render, so the view shows the background, grid and colour bar before any
    // points arrive.
    renderWindow->Render();

    // The core keeps its modules until after the window is gone.
    m_pointCloudHandler = MakePointCloudHandler(
        m_visualizer,
        {ComputePclModule::GetInstance(), TuvPlayer::GetInstance(), PointLoader::GetInstance(),
         ViewerCore::GetInstance(), AnalyzePclModule::GetInstance()});
    // The calibration clouds follow the extrinsic tool's table and calibration switch.
    ConnectExtrinsicTool(m_externalParamWindow, m_pointCloudHandler);
}

void ViewerMainwindow::ConnectActions()
{
    Ui::Kyt_view_mainwindow& ui = *m_ui;
    // Each row pairs an action with the member slot its triggered signal runs; a new command needs
    // one row here.
    const std::vector<std::pair<QAction*, void (ViewerMainwindow::*)()>> table = {
        {ui.actionOpen_tuv, &ViewerMainwindow::action_toolbar_tuv_file_handle},
        {ui.actionOpen_Lidar, &ViewerMainwindow::action_toolbar_online_lidar_handle},
        {ui.actionSpread_sheet, &ViewerMainwindow::action_spreed_sheet_handle},
        {ui.action_menu_exit, &ViewerMainwindow::action_exit_handle},
        {ui.action_menu_open_tuv, &ViewerMainwindow::action_menu_tuv_file_handle},
        {ui.action_menu_open_lidar, &ViewerMainwindow::action_menu_online_lidar_handle},
        {ui.actionAbout, &ViewerMainwindow::action_about_handle},
        {ui.actionGrid_map, &ViewerMainwindow::action_grid_map_handle},
        {ui.actionRight_view, &ViewerMainwindow::action_right_view_handle},
        {ui.actionFront_view, &ViewerMainwindow::action_front_view_handle},
        {ui.actionTop_view, &ViewerMainwindow::action_top_view_handle},
        {ui.actionReset_camera, &ViewerMainwindow::action_reset_camera_handle},
        {ui.actionGrid_Property, &ViewerMainwindow::action_grid_property_handle},
        {ui.actionFirmware_Update, &ViewerMainwindow::action_firmware_update_handle},
        {ui.actionClear, &ViewerMainwindow::action_clear_handle},
        {ui.actionOptions, &ViewerMainwindow::action_options_handle},
        {ui.actionVrk_manager, &ViewerMainwindow::action_vrk_manager_handle},
        {ui.actionBack_view, &ViewerMainwindow::action_back_view_handle},
        {ui.action_menu_saveas_las_file, &ViewerMainwindow::action_menu_save_as_las_handle},
        {ui.action_menu_saveas_csv_file, &ViewerMainwindow::action_menu_save_as_csv_handle},
        {ui.action_file_converter, &ViewerMainwindow::action_file_converter_tool_handle},
        {ui.actionSettings, &ViewerMainwindow::action_settings_handle},
        {ui.action_tools_settings, &ViewerMainwindow::action_menu_tools_settings_handle},
        {ui.actionReset_Tool, &ViewerMainwindow::action_reset_tool_handle},
        {ui.action_menu_open_csv, &ViewerMainwindow::action_menu_open_csv_handle},
        {ui.action_toolbar_external_tool, &ViewerMainwindow::action_toolbar_external_tool_handle},
        {ui.action_lidar_visualizer, &ViewerMainwindow::action_lidar_visualizer_handle},
        {ui.actionQuend_Viewer_Tutorial, &ViewerMainwindow::action_quend_viewer_tutorial_handle},
        {ui.action_menu_open_las, &ViewerMainwindow::action_menu_open_las_handle},
        {m_actionRefreshAdapter, &ViewerMainwindow::action_refresh_network_adapter_handle},
    };
    // The bool that triggered carries is dropped, since every slot in the table takes no argument.
    for (const auto& [action, slot] : table) {
        connect(action, &QAction::triggered, this, slot);
    }
    // A plain V key with no modifier runs the sensor-model view command while the window is
    // active.
    ui.action_lidar_visualizer->setShortcut(QKeySequence(Qt::Key_V));
}

void ViewerMainwindow::ConnectSignals()
{
    // The dock windows and the handler must already exist here, because a connect with a null
    // sender makes no connection.
    connect(m_spreedSheetWindow, &ViewerSpreedSheetWindow::MsgChangeVtkCursorMode, this,
            &ViewerMainwindow::MsgVtkCursorChangeHandle);
    connect(m_spreedSheetWindow, &ViewerSpreedSheetWindow::DataClear, m_pointCloudHandler,
            &UpdatePointCloudHandler::OnAreaPickClear);
    connect(m_pointCloudHandler, &UpdatePointCloudHandler::MsgUpdateVtkWidget, this,
            &ViewerMainwindow::msg_update_vtkwidget_handle);
    connect(m_noticeWindow, &AnnouncementWindow::MsgNoticeCountChanged, this,
            &ViewerMainwindow::MsgNoticeCountChangedHandle);
    connect(m_gridDialog.get(), &BackGridPropertyDialog::MsgUpdateVtkWidget, this,
            &ViewerMainwindow::msg_update_vtkwidget_handle);
    connect(m_propertyToolbar, &PclPropertyToolbar::MsgPointSizeChanged, this,
            &ViewerMainwindow::MsgPointSizeChangedHandle);
    connect(m_propertyToolbar, &PclPropertyToolbar::MsgColorBarChanged, this,
            &ViewerMainwindow::MsgColorBarChangedHandle);
    // The sampling state goes to the property tool bar only; this window does not act on it.
    connect(m_playToolbar, &PclPlayToolbar::MsgSampeStatusChangled, m_propertyToolbar,
            &PclPropertyToolbar::MsgSampleStatusChangedHandle);
    connect(m_playToolbar, &PclPlayToolbar::MsgFrameWindowSizeChanged, this,
            &ViewerMainwindow::MsgFrameWindowSizeChangedHandle);
    // Direct: the tool bar retries the recording right after the emission.
    connect(m_playToolbar, &PclPlayToolbar::MsgRecordFilePathChanged, m_optionsDialog.get(),
            &OptionsDialog::MsgChangeRecordFilePathHandle, Qt::DirectConnection);
    connect(m_externalParamWindow, &ExternalParamWindow::MsgCaliStateChanged, m_playToolbar,
            &PclPlayToolbar::MsgCaliStateChangedHandle);
    // The calibration state has two receivers: the play tool bar, and this lambda. The lambda
    // stores the state and re-applies the last colour-bar type and visibility, so the bar follows
    // the switch.
    connect(m_externalParamWindow, &ExternalParamWindow::MsgCaliStateChanged, this,
            [this](bool calibrating) {
                m_isCalibrating = calibrating;
                MsgColorBarChangedHandle(m_colorBarType, m_isColorBarVisible);
            });
    connect(m_optionsDialog.get(), &OptionsDialog::MsgColorBarRangeChanged, this,
            &ViewerMainwindow::MsgColorBarRangeChangedHandle);
}

void ViewerMainwindow::ReleaseView()
{
    // The handler goes first because it was built on the visualizer deleted below.
    delete m_pointCloudHandler;
    m_pointCloudHandler = nullptr;
    // A second call, from the destructor after closeEvent, finds both pointers null and does
    // nothing.
    if (m_visualizer != nullptr) {
        if (m_gridDialog) {
            // The dialog lets go of the visualizer before it is deleted, so the dialog keeps no
            // dangling pointer.
            m_gridDialog->DetachVisualizer();
        }
        delete m_visualizer;
        m_visualizer = nullptr;
        // The cast selects one setRenderWindow overload for the null pointer.
        m_vtkWidget->setRenderWindow(static_cast<vtkGenericOpenGLRenderWindow*>(nullptr));
    }
}

void ViewerMainwindow::ShowBeforeUseNotice()
{
    ViewerConfig* config = ViewerConfig::GetInstance();
    QVariant enabled;
    // The notice is skipped only when the key was read (result 1) and holds false. A missing
    // config, a failed read or a true value shows it. OK in the dialog stores the inverse of its
    // check box, so ticking the box skips the next start.
    if (config != nullptr && config->GetProperty(kKeyBeforeUseNotice, enabled) == 1 &&
        !enabled.toBool()) {
        return;
    }
    // The dialog is a local and is destroyed when this function returns.
    QuendBeforeUseDialog dialog;
    PromptSeam::ExecDialog(&dialog);
}

void ViewerMainwindow::action_exit_handle()
{
    // close() goes through closeEvent, so the exit command saves the settings and releases the
    // view just as the window's close button does.
    close();
}

void ViewerMainwindow::MsgNoticeCountChangedHandle(int count)
{
    // A count of 3 sets the active image; a count of 0 or a negative count sets the plain one,
    // replacing the image chosen at start-up.
    m_pushButtonNotice->setStyleSheet(
        NoticeButtonStyle(count <= 0 ? "ic_notice.png" : "ic_notice_active.png"));
}

void ViewerMainwindow::MsgStatusBarDisplayHandle(int index, QString str)
{
    if (index == 1) {
        m_labelStatus1->setText(str);
    } else if (index == 2) {
        m_labelStatus2->setText(str);
    }
}

void ViewerMainwindow::closeEvent(QCloseEvent* event)
{
    // A recording still running is finished and kept under its default name first.
    if (m_playToolbar != nullptr) {
        m_playToolbar->FinishRecordingOnClose();
    }
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        // Save reports success as 1. Any other result is only logged, and closing goes on.
        if (config->Save() != 1) {
            qWarning("ViewerMainwindow: the settings file %s could not be written",
                     qUtf8Printable(config->GetFilePath()));
        }
    }
    // Tool dialogs left open would outlive the view they act on.
    for (QWidget* dialog :
         {static_cast<QWidget*>(m_gridDialog.get()), static_cast<QWidget*>(m_firmwareWindow.get()),
          static_cast<QWidget*>(m_optionsDialog.get()), static_cast<QWidget*>(m_aboutDialog.get()),
          static_cast<QWidget*>(m_settingsDialog.get()), static_cast<QWidget*>(m_resetDialog.get()),
          static_cast<QWidget*>(m_fileConverterDialog.get())}) {
        // The file converter dialog is not made in SetUpForm; the null check skips it and any
        // other dialog not yet made.
        if (dialog != nullptr) {
            dialog->close();
        }
    }
    // The handler goes before the sensor-model view and the visualizer it was built on;
    // ReleaseView then finds it already null.
    delete m_pointCloudHandler;
    m_pointCloudHandler = nullptr;
    if (m_dockLidarVisualizer != nullptr) {
        // The dock is hidden before the widget it shows is deleted.
        m_dockLidarVisualizer->hide();
    }
    // The widget is a child of the window; deleting it removes it from the children, and the null
    // pointer keeps a second close from deleting it again.
    delete m_lidarVisualizerWidget;
    m_lidarVisualizerWidget = nullptr;
    ReleaseView();
    // The base handler accepts the event, so the window closes; no step above can cancel it.
    QMainWindow::closeEvent(event);
}
