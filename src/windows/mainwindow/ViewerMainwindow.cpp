#include "windows/mainwindow/ViewerMainwindow.h"

#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDockWidget>
#include <QEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include "core/StatusBarPrinter.h"
#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "files/PclSaver.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "lidar_visualizer/ui/LidarVisualizerWidget.h"
#include "files/ui/VrkManagerWindow.h"
#include "files/ui/FileConverterDialog.h"
#include "files/ui/LoadPointFileDialog.h"
#include "firmware/ui/UpdateFirmwareWindow.h"
#include "notices/ui/AnnouncementWindow.h"
#include "pointcloud/ComputePclModule.h"
#include "pointcloud/analysis/AnalyzePclModule.h"
#include "pointcloud/analysis/ui/ViewerSpreedSheetWindow.h"
#include "pointcloud/view/Kyt_pcl_visualizer.h"
#include "pointcloud/view/feed/UpdatePointCloudHandler.h"
#include "pointcloud/view/vtk_output.h"
#include "widgets/DesktopOpener.h"
#include "widgets/PromptSeam.h"
#include "widgets/UiResources.h"
#include "windows/devicepanel/ControlCenterWindow.h"
#include "windows/devicepanel/ExternalParamWindow.h"
#include "windows/devicepanel/ResetDeviceDialog.h"
#include "windows/mainwindow/AboutDialog.h"
#include "windows/mainwindow/BackGridPropertyDialog.h"
#include "windows/mainwindow/OptionsDialog.h"
#include "windows/mainwindow/PclPlayToolbar.h"
#include "windows/mainwindow/PclPropertyToolbar.h"
#include "windows/mainwindow/point_cloud_feed.h"
#include "windows/mainwindow/QuendBeforeUseDialog.h"
#include "windows/mainwindow/UserManual.h"
#include "windows/settings/DeviceSettingsDialog.h"
#include "ui_ViewerMainwindow.h"

namespace {

// PointLoader::LoadFile's file type of CSV point files.
constexpr int kCsvFileType = 1;

const QString kKeyBeforeUseNotice = QStringLiteral("before_use_notice_enable");
const QString kKeyOpenVrkFilePath = QStringLiteral("open_vrk_file_path");
const QString kKeySaveLasFilePath = QStringLiteral("save_las_file_path");
const QString kLogo = QStringLiteral(":/Kyt View Resource/QUEND_PC_logo@256px.png");

QString Image(const char* file)
{
    return QStringLiteral(":/Kyt View Resource/") + QLatin1String(file);
}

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
const char kDockStyle[] =
    "QDockWidget{border: 1px solid rgb(142,155,188);}"
    "QDockWidget::title{text-align: left; background:rgba(255,255,255,150); padding-left: 5px; "
    "border: 1px solid rgb(142,155,188); border-bottom: 0px}";

QString NoticeButtonStyle(const char* image)
{
    return QStringLiteral(
               "QPushButton{width:20px;height:20px;border:none;background:transparent;"
               "margin-bottom:2px;margin-right:15px;image:url(:/Kyt View Resource/%1);}")
        .arg(QLatin1String(image));
}

void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    PromptSeam::Message(nullptr, {icon, title, text, QMessageBox::Yes, QMessageBox::NoButton});
}

// The dialogs' frame: a title with the close button only.
void GiveDialogFrame(QWidget* dialog, const QString& title, bool closeButtonOnly)
{
    dialog->setWindowIcon(QIcon(kLogo));
    dialog->setWindowTitle(title);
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
    SetUpForm();
    SetUpDocks();
    SetUpView();
    ConnectActions();
    ConnectSignals();
    BuildAdapterMenu();

    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetStatusBarPrinter() != nullptr) {
        core->GetStatusBarPrinter()->AttachMainWindow(this);
    }
    m_colorBarType = 1;
}

ViewerMainwindow::~ViewerMainwindow()
{
    // The base class hides the docks while it destroys them, and their visibility slots must not
    // run on a window whose members are gone.
    for (QObject* child : findChildren<QObject*>()) {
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
    m_ui->setupUi(this);
    setStyleSheet(QLatin1String(kWindowStyle));
    m_ui->menubar->setStyleSheet(QLatin1String(kMenuBarStyle));
    for (QMenu* menu : {m_ui->menuFile, m_ui->menuTools, m_ui->menuNet_Adapter, m_ui->menuAbout}) {
        menu->setStyleSheet(QLatin1String(kMenuStyle));
    }

    m_actionRefreshAdapter = new QAction(QStringLiteral("Refresh Adapter    "), this);
    m_actionRefreshAdapter->setObjectName(QStringLiteral("action_refresh_adapter"));
    m_ui->menuNet_Adapter->addAction(m_actionRefreshAdapter);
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
    m_vtkWidget = new QVTKOpenGLNativeWidget(this);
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
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_playToolbar);

    setContextMenuPolicy(Qt::NoContextMenu);
    m_labelStatus1 = new QLabel(this);
    m_labelStatus1->setObjectName(QStringLiteral("label_status_1"));
    m_labelStatus2 = new QLabel(this);
    m_labelStatus2->setObjectName(QStringLiteral("label_status_2"));
    m_pushButtonNotice = new QPushButton(this);
    m_pushButtonNotice->setObjectName(QStringLiteral("pushButton_notice"));
    m_pushButtonNotice->setStyleSheet(NoticeButtonStyle("ic_notice_active.png"));
    for (QLabel* label : {m_labelStatus1, m_labelStatus2}) {
        label->setStyleSheet(QLatin1String(kStatusLabelStyle));
        label->setMinimumWidth(200);
        statusBar()->addWidget(label);
    }
    statusBar()->addPermanentWidget(m_pushButtonNotice);
    statusBar()->setStyleSheet(QLatin1String(kStatusBarStyle));
    m_pushButtonNotice->installEventFilter(this);
    m_pushButtonNotice->setCursor(Qt::PointingHandCursor);
    connect(m_pushButtonNotice, &QPushButton::clicked, this,
            &ViewerMainwindow::OnNoticeCenterButtonClicked);
    m_labelStatus1->setText(QStringLiteral("Ready..."));

    m_adapterActionGroup = new QActionGroup(this);
    m_adapterActionGroup->setObjectName(QStringLiteral("adapter_action_group"));

    m_optionsDialog->hide();
    m_aboutDialog->hide();
    m_settingsDialog->hide();
    m_firmwareWindow->hide();

    m_vtkWidget->installEventFilter(this);
    m_ui->action_menu_open_las->setEnabled(false);
    m_ui->action_menu_open_las->setVisible(false);
}

void ViewerMainwindow::SetUpDocks()
{
    setDockNestingEnabled(true);
    QDockWidget* deviceManager = m_ui->dockWidget_device_manager;
    QDockWidget* vrkManager = m_ui->dockWidget_vrk_manager;
    QDockWidget* externalTool = m_ui->dockWidget_external_tool;
    QDockWidget* spreedSheet = m_ui->dockWidget_spreed_sheet;
    QDockWidget* noticeCenter = m_ui->dockWidget_notification_center;
    const std::vector<QDockWidget*> docks = {deviceManager, vrkManager, externalTool, spreedSheet,
                                             noticeCenter};
    for (QDockWidget* dock : docks) {
        removeDockWidget(dock);
    }
    addDockWidget(Qt::LeftDockWidgetArea, deviceManager);
    addDockWidget(Qt::RightDockWidgetArea, externalTool);
    tabifyDockWidget(externalTool, spreedSheet);
    tabifyDockWidget(spreedSheet, noticeCenter);
    tabifyDockWidget(deviceManager, vrkManager);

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

    m_dockLidarVisualizer = new QDockWidget(this);
    m_dockLidarVisualizer->setObjectName(QStringLiteral("dock_lidar_visualizer"));
    m_dockLidarVisualizer->setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    m_dockLidarVisualizer->setFloating(true);
    m_dockLidarVisualizer->setAllowedAreas(Qt::NoDockWidgetArea);
    m_dockLidarVisualizer->setTitleBarWidget(new QWidget(m_dockLidarVisualizer));
    m_dockLidarVisualizer->setGeometry(0, 0, 400, 400);
    m_dockLidarVisualizer->setWidget(m_lidarVisualizerWidget);
    m_dockLidarVisualizer->hide();
    m_dockLidarVisualizer->resize(400, 400);
}

void ViewerMainwindow::SetUpView()
{
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    auto renderWindow = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    renderWindow->AddRenderer(renderer);
    m_vtkWidget->setRenderWindow(renderWindow);

    m_visualizer = new Kyt_pcl_visualizer("Viewer", renderer, renderWindow);
    m_visualizer->setupInteractor(m_vtkWidget->interactor(), m_vtkWidget->renderWindow());
    m_visualizer->addOrientationMarker(true, m_vtkWidget->interactor());
    m_visualizer->setDesiredUpdateRate(0);
    m_visualizer->setGradientBackground(0, 0, 0, 0, 0, 0.2, 0);
    m_visualizer->addGrid();
    m_gridDialog->AttachVisualizer(m_visualizer);
    m_visualizer->setDefaultCamera();
    m_visualizer->addColorBar(ColorBarType::Reflectivity);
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
    for (const auto& [action, slot] : table) {
        connect(action, &QAction::triggered, this, slot);
    }
    ui.action_lidar_visualizer->setShortcut(QKeySequence(Qt::Key_V));
}

void ViewerMainwindow::ConnectSignals()
{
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
    connect(m_playToolbar, &PclPlayToolbar::MsgSampeStatusChangled, m_propertyToolbar,
            &PclPropertyToolbar::MsgSampleStatusChangedHandle);
    connect(m_playToolbar, &PclPlayToolbar::MsgFrameWindowSizeChanged, this,
            &ViewerMainwindow::MsgFrameWindowSizeChangedHandle);
    // Direct: the tool bar retries the recording right after the emission.
    connect(m_playToolbar, &PclPlayToolbar::MsgRecordFilePathChanged, m_optionsDialog.get(),
            &OptionsDialog::MsgChangeRecordFilePathHandle, Qt::DirectConnection);
    connect(m_externalParamWindow, &ExternalParamWindow::MsgCaliStateChanged, m_playToolbar,
            &PclPlayToolbar::MsgCaliStateChangedHandle);
    connect(m_optionsDialog.get(), &OptionsDialog::MsgColorBarRangeChanged, this,
            &ViewerMainwindow::MsgColorBarRangeChangedHandle);
}

void ViewerMainwindow::BuildAdapterMenu()
{
    ViewerCore* core = ViewerCore::GetInstance();
    NetworkAdapterInfoManager* adapters =
        core != nullptr ? core->GetNetworkAdapterInfoManager() : nullptr;
    if (adapters == nullptr) {
        return;
    }
    for (const AdapterAddress& adapter : adapters->GetAdapters()) {
        auto* action = new QAction(
            QStringLiteral("%1 (%2)").arg(adapter.address, adapter.connectionName), this);
        connect(action, &QAction::triggered, this,
                &ViewerMainwindow::action_network_adapter_handle);
        m_adapterActions.append(action);
        m_ui->menuNet_Adapter->addAction(action);
        action->setCheckable(true);
        m_adapterActionGroup->addAction(action);
    }
    m_adapterActionGroup->setExclusive(true);
    const int selected = adapters->GetSelectedIndex();
    if (selected >= 0 && selected < m_adapterActions.size()) {
        m_adapterActions[selected]->setChecked(true);
    }
}

void ViewerMainwindow::ReleaseView()
{
    delete m_pointCloudHandler;
    m_pointCloudHandler = nullptr;
    if (m_visualizer != nullptr) {
        if (m_gridDialog) {
            m_gridDialog->DetachVisualizer();
        }
        delete m_visualizer;
        m_visualizer = nullptr;
        m_vtkWidget->setRenderWindow(static_cast<vtkGenericOpenGLRenderWindow*>(nullptr));
    }
}

void ViewerMainwindow::Render()
{
    if (m_visualizer != nullptr) {
        m_vtkWidget->renderWindow()->Render();
    }
}

void ViewerMainwindow::ShowBeforeUseNotice()
{
    ViewerConfig* config = ViewerConfig::GetInstance();
    QVariant enabled;
    if (config != nullptr && config->GetProperty(kKeyBeforeUseNotice, enabled) == 1 &&
        !enabled.toBool()) {
        return;
    }
    QuendBeforeUseDialog dialog;
    PromptSeam::ExecDialog(&dialog);
}

bool ViewerMainwindow::RefuseWhileLive()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetPlayMode() == PclPlayMode::kLive) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                QStringLiteral("Please disconnet all devices first!"));
        return true;
    }
    return false;
}

void ViewerMainwindow::ClearSourceFrames()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetComputePclModule() != nullptr) {
        core->GetComputePclModule()->ClearFrames();
    }
    if (core != nullptr && core->GetTuvPlayer() != nullptr) {
        core->GetTuvPlayer()->ClearFrames();
    }
}

QString ViewerMainwindow::StoredOpenFolder() const
{
    QVariant folder;
    ViewerConfig* config = ViewerConfig::GetInstance();
    if (config != nullptr && config->GetPath(kKeyOpenVrkFilePath, folder) == 1) {
        return folder.toString();
    }
    return QString();
}

void ViewerMainwindow::RememberOpenFolder(const QString& path)
{
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        config->SetPath(kKeyOpenVrkFilePath, QFileInfo(path).absolutePath());
    }
}

void ViewerMainwindow::LoadRecordedFile(const QString& path)
{
    ViewerCore* core = ViewerCore::GetInstance();
    TuvPlayer* player = core != nullptr ? core->GetTuvPlayer() : nullptr;
    if (player == nullptr) {
        return;
    }
    m_vrkManagerWindow->ClearDeviceTree();
    const int version = player->CheckFileVersion(path);
    if (version == -2) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                QStringLiteral("Open file failed!"));
        return;
    }
    if (version == -1) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                QStringLiteral("Invalid File Type!"));
        return;
    }
    if (!player->OpenFile(path)) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                QStringLiteral("Open file failed!"));
        return;
    }
    // The play tool bar indexes the file behind its modal progress dialog inside this call.
    core->SetPlayMode(PclPlayMode::kRecordedFile);
    RememberOpenFolder(path);
    m_ui->dockWidget_vrk_manager->show();
    m_ui->dockWidget_vrk_manager->raise();
    m_isVrkManagerVisible = true;
    m_ui->actionVrk_manager->setIcon(QIcon(Image("ic_topbar_list_activate.png")));
}

void ViewerMainwindow::LoadCsvFile(const QString& path)
{
    ViewerCore* core = ViewerCore::GetInstance();
    PointLoader* loader = PointLoader::GetInstance();
    if (core == nullptr || loader == nullptr) {
        return;
    }
    if (loader->LoadFile(path, kCsvFileType) < 0) {
        if (loader->GetErrorCode() == static_cast<int>(PointLoaderError::AlreadyLoading)) {
            ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                    QStringLiteral("File is already loading now!"));
        } else {
            // Any other refusal is named rather than passed over in silence.
            ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                    LoadPointErrorText(loader->GetErrorCode()));
        }
        return;
    }
    // The play tool bar shows the loading progress behind its modal dialog inside this call.
    core->SetPlayMode(PclPlayMode::kCsvFile);
    RememberOpenFolder(path);
    loader->UpdateView();
    m_ui->dockWidget_vrk_manager->hide();
    m_ui->dockWidget_device_manager->hide();
    m_ui->actionVrk_manager->setIcon(QIcon(Image("ic_topbar_list_nor.png")));
}

void ViewerMainwindow::OpenFileByPath(const QString& path)
{
    if (RefuseWhileLive()) {
        return;
    }
    ClearSourceFrames();
    m_playToolbar->SetPlayState(false);
    // The entry point hands over recorded files only.
    if (!path.contains(QLatin1String(".vrk"))) {
        return;
    }
    LoadRecordedFile(path);
}

void ViewerMainwindow::action_menu_tuv_file_handle()
{
    if (RefuseWhileLive()) {
        return;
    }
    m_playToolbar->SetPlayState(false);
    const QString path = PromptSeam::GetOpenFileName(this, QStringLiteral("Open File"),
                                                     StoredOpenFolder(), QStringLiteral("(*.vrk)"));
    if (path.isEmpty()) {
        return;
    }
    if (!path.contains(QLatin1String(".vrk"))) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"), QStringLiteral("Invalid File!"));
        return;
    }
    LoadRecordedFile(path);
}

void ViewerMainwindow::action_toolbar_tuv_file_handle()
{
    if (RefuseWhileLive()) {
        return;
    }
    m_playToolbar->SetPlayState(false);
    const QString path = PromptSeam::GetOpenFileName(
        this, QStringLiteral("Open File"), StoredOpenFolder(), QStringLiteral("(*.vrk *.csv)"));
    if (path.isEmpty()) {
        return;
    }
    // A name with both texts counts as a recorded file.
    if (path.contains(QLatin1String(".vrk"))) {
        LoadRecordedFile(path);
    } else if (path.contains(QLatin1String(".csv"))) {
        LoadCsvFile(path);
    } else {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"), QStringLiteral("Invalid File!"));
    }
}

void ViewerMainwindow::action_menu_open_csv_handle()
{
    if (RefuseWhileLive()) {
        return;
    }
    ClearSourceFrames();
    m_playToolbar->SetPlayState(false);
    const QString path = PromptSeam::GetOpenFileName(this, QStringLiteral("Open Csv File"),
                                                     StoredOpenFolder(), QStringLiteral("(*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    if (!path.contains(QLatin1String(".csv"))) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"), QStringLiteral("Invalid File!"));
        return;
    }
    LoadCsvFile(path);
}

void ViewerMainwindow::action_menu_open_las_handle()
{
    if (RefuseWhileLive()) {
        return;
    }
    // The point loader reads no LAS files; switching to LAS play mode would show nothing.
    ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
            QStringLiteral("Cannot load .las files, only .csv point files can be loaded!"));
}

void ViewerMainwindow::action_menu_save_as_las_handle()
{
    SavePointsAs(QStringLiteral(".las"));
}

void ViewerMainwindow::action_menu_save_as_csv_handle()
{
    SavePointsAs(QStringLiteral(".csv"));
}

void ViewerMainwindow::SavePointsAs(const QString& ext)
{
    if (m_playToolbar->IsPlaying()) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                QStringLiteral("Please stop playing first!"));
        return;
    }
    ViewerCore* core = ViewerCore::GetInstance();
    PclSaver* saver = core != nullptr ? core->GetPclSaver() : nullptr;
    const int mode = core != nullptr ? core->GetPlayMode() : PclPlayMode::kNothing;
    const QString noPoints = QStringLiteral("No points to save!");
    if (mode == PclPlayMode::kRecordedFile && core->GetTuvPlayer() != nullptr) {
        core->GetTuvPlayer()->UpdatePointsToSaver();
    } else if (mode == PclPlayMode::kLive && core->GetComputePclModule() != nullptr) {
        if (core->GetComputePclModule()->UpdatePointsToSaver() < 0) {
            ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                    QStringLiteral("Invalid sample points, please update first! !"));
            return;
        }
    } else {
        ShowBox(QMessageBox::Warning, QStringLiteral("Error!"), noPoints);
        return;
    }
    if (saver == nullptr || saver->GetLastFramePointCount() <= 0) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Error!"), noPoints);
        return;
    }
    QVariant folder;
    ViewerConfig* config = ViewerConfig::GetInstance();
    if (config == nullptr || config->GetPath(kKeySaveLasFilePath, folder) != 1) {
        folder = QString();
    }
    QString name = PromptSeam::GetSaveFileName(this, QStringLiteral("Save as"), folder.toString(),
                                               QLatin1Char('*') + ext);
    if (name.isEmpty()) {
        return;
    }
    if (!name.endsWith(ext)) {
        name += ext;
    }
    int result = -1;
    if (ext == QLatin1String(".csv")) {
        saver->SetCsvFileName(name);
        result = saver->SaveLastFrameCsv();
    } else {
        saver->SetLasFileName(name);
        result = saver->SaveLastFrameLas();
    }
    if (result < 0) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Error!"),
                QStringLiteral("Faild to save points!"));
        return;
    }
    if (config != nullptr) {
        config->SetPath(kKeySaveLasFilePath, QFileInfo(name).absolutePath());
    }
    ShowBox(QMessageBox::Information, QStringLiteral("Notice!"),
            QStringLiteral("Save points successfully!"));
}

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

void ViewerMainwindow::action_menu_tools_settings_handle()
{
    static_cast<DeviceSettingsDialog*>(m_settingsDialog.get())->Refresh();
    PromptSeam::ExecDialog(m_settingsDialog.get());
}

void ViewerMainwindow::action_settings_handle()
{
    static_cast<DeviceSettingsDialog*>(m_settingsDialog.get())->Refresh();
    PromptSeam::ExecDialog(m_settingsDialog.get());
}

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

void ViewerMainwindow::action_exit_handle()
{
    close();
}

void ViewerMainwindow::ToggleDock(QDockWidget* dock, bool& isVisible, QAction* action,
                                  const QString& onIcon, const QString& offIcon)
{
    if (isVisible) {
        dock->hide();
        isVisible = false;
        action->setIcon(QIcon(offIcon));
    } else {
        dock->show();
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

void ViewerMainwindow::action_grid_property_handle()
{
    // Modal before it is first shown: otherwise the window could close under it at its first
    // opening and leave it holding the freed view.
    m_gridDialog->setWindowModality(Qt::ApplicationModal);
    m_gridDialog->show();
}

void ViewerMainwindow::action_firmware_update_handle()
{
    m_firmwareWindow->RefreshDeviceList();
    m_firmwareWindow->RefreshFirmwareVersions();
    m_firmwareWindow->setWindowModality(Qt::ApplicationModal);
    m_firmwareWindow->show();
}

void ViewerMainwindow::action_file_converter_tool_handle()
{
    if (!m_fileConverterDialog) {
        m_fileConverterDialog = std::make_unique<FileConverterDialog>(nullptr);
    }
    m_fileConverterDialog->setWindowFlags(Qt::WindowCloseButtonHint);
    PromptSeam::ExecDialog(m_fileConverterDialog.get());
}

void ViewerMainwindow::action_reset_tool_handle()
{
    m_resetDialog->setWindowModality(Qt::ApplicationModal);
    m_resetDialog->show();
}

void ViewerMainwindow::action_options_handle()
{
    m_optionsDialog->setWindowModality(Qt::ApplicationModal);
    PromptSeam::ExecDialog(m_optionsDialog.get());
}

void ViewerMainwindow::action_about_handle()
{
    m_aboutDialog->setWindowModality(Qt::ApplicationModal);
    PromptSeam::ExecDialog(m_aboutDialog.get());
}

void ViewerMainwindow::action_network_adapter_handle()
{
    const int index = m_adapterActions.indexOf(qobject_cast<QAction*>(sender()));
    ViewerCore* core = ViewerCore::GetInstance();
    if (index < 0 || core == nullptr || core->GetNetworkAdapterInfoManager() == nullptr) {
        return;
    }
    core->GetNetworkAdapterInfoManager()->SelectAdapter(index);
    if (core->GetDeviceManager() != nullptr && core->GetDeviceManager()->GetDeviceProber()) {
        core->GetDeviceManager()->GetDeviceProber()->Refresh();
    }
}

void ViewerMainwindow::action_refresh_network_adapter_handle()
{
    for (QAction* action : m_adapterActions) {
        m_adapterActionGroup->removeAction(action);
        delete action;
    }
    m_adapterActions.clear();
    ViewerCore* core = ViewerCore::GetInstance();
    if (core == nullptr || core->GetNetworkAdapterInfoManager() == nullptr) {
        return;
    }
    core->GetNetworkAdapterInfoManager()->Rescan();
    core->GetNetworkAdapterInfoManager()->SelectAdapter(0);
    BuildAdapterMenu();
    if (core->GetDeviceManager() != nullptr && core->GetDeviceManager()->GetDeviceProber()) {
        core->GetDeviceManager()->GetDeviceProber()->Refresh();
    }
}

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

void ViewerMainwindow::action_quend_viewer_tutorial_handle()
{
    OpenUserManual(QCoreApplication::applicationDirPath());
}

void ViewerMainwindow::PlaceLidarVisualizer()
{
    const QPoint topLeft = mapToGlobal(m_vtkWidget->geometry().topLeft());
    m_dockLidarVisualizer->setGeometry(QRect(topLeft, m_dockLidarVisualizer->size()));
}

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
    if (!is_visible && !isMinimized()) {
        m_spreedSheetWindow->ClearData();
    }
    m_ui->actionSpread_sheet->setIcon(QIcon(
        Image(is_visible ? "ic_topbar_datalist_activate.png" : "ic_topbar_datalist_nor.png")));
    m_isSpreedSheetVisible = is_visible;
}

void ViewerMainwindow::DockExternalToolVisibleChangedHandle(bool is_visible)
{
    if (!is_visible && !isMinimized()) {
        m_externalParamWindow->StopCalibration();
    }
    m_ui->action_toolbar_external_tool->setIcon(
        QIcon(Image(is_visible ? "ic_extrinsic_cali_on.png" : "ic_extrinsic_cali_off.png")));
    m_isExternalToolVisible = is_visible;
}

void ViewerMainwindow::DockNoticeCenterVisibleChangedHandle(bool is_visible)
{
    m_isNoticeCenterVisible = is_visible;
    if (is_visible) {
        m_ui->dockWidget_notification_center->raise();
    }
}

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

void ViewerMainwindow::MsgNoticeCountChangedHandle(int count)
{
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

void ViewerMainwindow::MsgColorBarChangedHandle(int type, bool visible)
{
    if (m_visualizer == nullptr) {
        return;
    }
    if (visible && type == 1) {
        m_visualizer->addColorBar(ColorBarType::Reflectivity);
    } else if (visible && type == 3) {
        m_visualizer->addColorBar(ColorBarType::Distance);
    } else if (visible && type == 4) {
        m_visualizer->addColorBar(ColorBarType::Elevation);
    } else {
        m_visualizer->removeColorBar();
    }
    m_colorBarType = type;
    m_isColorBarVisible = visible;
    Render();
}

void ViewerMainwindow::MsgColorBarRangeChangedHandle(int type, float min, float max)
{
    if (m_visualizer == nullptr) {
        return;
    }
    if (type == 0) {
        m_visualizer->setDistanceColorRange(min, max);
        if (m_isColorBarVisible && m_colorBarType == 3) {
            m_visualizer->addColorBar(ColorBarType::Distance);
        }
    } else if (type == 1) {
        m_visualizer->setHeightColorRange(min, max);
        if (m_isColorBarVisible && m_colorBarType == 4) {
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
    Render();
}

bool ViewerMainwindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_vtkWidget && event->type() == QEvent::KeyPress &&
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
        m_normalGeometry = geometry();
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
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

void ViewerMainwindow::moveEvent(QMoveEvent* event)
{
    if (m_dockLidarVisualizer != nullptr) {
        PlaceLidarVisualizer();
    }
    QMainWindow::moveEvent(event);
}

void ViewerMainwindow::closeEvent(QCloseEvent* event)
{
    // A recording still running is finished and kept under its default name first.
    if (m_playToolbar != nullptr) {
        m_playToolbar->FinishRecordingOnClose();
    }
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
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
        if (dialog != nullptr) {
            dialog->close();
        }
    }
    delete m_pointCloudHandler;
    m_pointCloudHandler = nullptr;
    if (m_dockLidarVisualizer != nullptr) {
        m_dockLidarVisualizer->hide();
    }
    delete m_lidarVisualizerWidget;
    m_lidarVisualizerWidget = nullptr;
    ReleaseView();
    QMainWindow::closeEvent(event);
}
