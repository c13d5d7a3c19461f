/*
 * Builds the main window: two status labels, the play tool bar, two tabbed docks holding the
 * extrinsic tool and the spreadsheet, and the central VTK view. The view's visualizer and
 * point-cloud handler are made in SetUpView and freed in ReleaseView. ReleaseView runs on close
 * and again in the destructor, and does nothing the second time. The spreadsheet's cursor and
 * clear signals go to the visualizer and the handler, and the handler's update signal triggers a
 * render. Settings hold the before-use flag and the last recorded-file folder, and are saved on
 * close.
 */
#include "ui/mainwindow/ViewerMainwindow.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include "core/StatusBarPrinter.h"
#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "files/TuvPlayer.h"
#include "pointcloud/analysis/ui/ViewerSpreedSheetWindow.h"
#include "pointcloud/view/Kyt_pcl_visualizer.h"
#include "pointcloud/view/feed/UpdatePointCloudHandler.h"
#include "ui/devicepanel/ExternalParamWindow.h"
#include "ui/PromptSeam.h"
#include "ui/mainwindow/PclPlayToolbar.h"
#include "ui/mainwindow/QuendBeforeUseDialog.h"

namespace {

const QString kKeyBeforeUseNotice = QStringLiteral("before_use_notice_enable");
const QString kKeyOpenVrkFilePath = QStringLiteral("open_vrk_file_path");

// Shows a message with only a Yes button and no parent window.
void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    PromptSeam::Message(nullptr, {icon, title, text, QMessageBox::Yes, QMessageBox::NoButton});
}

}  // namespace

ViewerMainwindow::ViewerMainwindow() : QMainWindow(nullptr)
{
    m_labelStatus1 = new QLabel(this);
    m_labelStatus1->setObjectName(QStringLiteral("label_status_1"));
    m_labelStatus1->setMinimumWidth(200);
    m_labelStatus2 = new QLabel(this);
    m_labelStatus2->setObjectName(QStringLiteral("label_status_2"));
    m_labelStatus2->setMinimumWidth(200);
    statusBar()->setMinimumHeight(25);
    statusBar()->addWidget(m_labelStatus1);
    statusBar()->addWidget(m_labelStatus2);
    m_labelStatus1->setText(QStringLiteral("Ready..."));

    m_pclPlayToolbar = new PclPlayToolbar(this);
    addToolBar(Qt::TopToolBarArea, m_pclPlayToolbar);

    setDockNestingEnabled(true);
    m_dockExternalTool = new QDockWidget(this);
    m_dockExternalTool->setObjectName(QStringLiteral("dockWidget_external_tool"));
    m_dockExternalTool->setFeatures(QDockWidget::DockWidgetClosable);
    m_dockSpreedSheet = new QDockWidget(this);
    m_dockSpreedSheet->setObjectName(QStringLiteral("dockWidget_spreed_sheet"));
    m_dockSpreedSheet->setFeatures(QDockWidget::DockWidgetClosable);
    addDockWidget(Qt::RightDockWidgetArea, m_dockExternalTool);
    // The spreadsheet dock becomes a tab beside the extrinsic tool dock in the right area.
    tabifyDockWidget(m_dockExternalTool, m_dockSpreedSheet);
    // Both windows are made without a parent; setWidget then gives them to their docks.
    m_externalParamWindow = new ExternalParamWindow();
    m_spreedSheetWindow = new ViewerSpreedSheetWindow();
    m_dockExternalTool->setWidget(m_externalParamWindow);
    m_dockSpreedSheet->setWidget(m_spreedSheetWindow);
    m_dockSpreedSheet->hide();
    m_dockExternalTool->hide();
    m_dockExternalTool->setWindowTitle(QStringLiteral("Extrinsic Parameter Tool"));
    m_dockSpreedSheet->setWindowTitle(QStringLiteral("Spreadsheet"));
    // Connected after the first hide, so the slot first runs when the window is shown.
    connect(m_dockSpreedSheet, &QDockWidget::visibilityChanged, this,
            &ViewerMainwindow::DockSpreedSheetVisibleChangedHandle);

    // Must run after the extrinsic window exists, because the handler connects to it. It must also
    // run before the connections below, which use the handler it creates.
    SetUpView();

    connect(m_spreedSheetWindow, &ViewerSpreedSheetWindow::MsgChangeVtkCursorMode, this,
            &ViewerMainwindow::MsgVtkCursorChangeHandle);
    connect(m_spreedSheetWindow, &ViewerSpreedSheetWindow::DataClear, m_pointCloudHandler,
            &UpdatePointCloudHandler::OnAreaPickClear);
    connect(m_pointCloudHandler, &UpdatePointCloudHandler::MsgUpdateVtkWidget, this,
            &ViewerMainwindow::msg_update_vtkwidget_handle);

    // The options dialog, when it is built, puts all nine sensor-id colours into the settings:
    // the stored ones, and the defaults for the priorities the settings lack.
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        config->SetLidarIdColors(CompleteLidarIdColors(config->GetLidarIdColors()));
    }

    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetStatusBarPrinter() != nullptr) {
        // Attached last, once the status labels it writes to exist.
        core->GetStatusBarPrinter()->AttachMainWindow(this);
    }
}

ViewerMainwindow::~ViewerMainwindow()
{
    // A window destroyed without being closed still lets go of its view before its widgets go.
    ReleaseView();
}

void ViewerMainwindow::SetUpView()
{
    m_vtkWidget = new QVTKOpenGLNativeWidget(this);
    m_vtkWidget->setObjectName(QStringLiteral("vtk_widget"));
    setCentralWidget(m_vtkWidget);
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    auto renderWindow = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    renderWindow->AddRenderer(renderer);
    m_vtkWidget->setRenderWindow(renderWindow);

    // Made with new and owned by this window until ReleaseView deletes it.
    m_visualizer = new Kyt_pcl_visualizer("Viewer", renderer, renderWindow);
    m_visualizer->setupInteractor(m_vtkWidget->interactor(), m_vtkWidget->renderWindow());
    m_visualizer->addOrientationMarker(true, m_vtkWidget->interactor());
    m_visualizer->setDesiredUpdateRate(0);
    m_visualizer->setGradientBackground(0, 0, 0, 0, 0, 0.2, 0);
    m_visualizer->addGrid();
    m_visualizer->setDefaultCamera();
    m_visualizer->addColorBar(ColorBarType::Reflectivity);
    renderWindow->Render();

    m_pointCloudHandler = new UpdatePointCloudHandler(m_visualizer);
    m_pointCloudHandler->ConnectExtrinsicTool(m_externalParamWindow);
}

void ViewerMainwindow::ReleaseView()
{
    // The handler, built over the visualizer, is deleted first. Nulling both pointers makes a
    // second call harmless.
    delete m_pointCloudHandler;
    m_pointCloudHandler = nullptr;
    if (m_visualizer != nullptr) {
        delete m_visualizer;
        m_visualizer = nullptr;
        // Detaches the render window only when a visualizer was freed, so a second call leaves the
        // widget alone.
        m_vtkWidget->setRenderWindow(static_cast<vtkGenericOpenGLRenderWindow*>(nullptr));
    }
}

void ViewerMainwindow::ShowBeforeUseNotice()
{
    ViewerConfig* config = ViewerConfig::GetInstance();
    QVariant enabled;
    // The notice is skipped only when the key was read (result 1) and holds false. A missing key
    // or missing config shows it.
    if (config != nullptr && config->GetProperty(kKeyBeforeUseNotice, enabled) == 1 &&
        !enabled.toBool()) {
        return;
    }
    QuendBeforeUseDialog dialog;
    if (PromptSeam::ExecDialog(&dialog) == QDialog::Accepted && config != nullptr) {
        // Ticking the box stores false, so later starts skip the notice; a rejected run stores
        // nothing.
        config->SetProperty(kKeyBeforeUseNotice, !dialog.IsDontRemindChecked());
    }
}

void ViewerMainwindow::OpenFileByPath(const QString& path)
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core == nullptr) {
        return;
    }
    if (core->GetPlayMode() == PclPlayMode::kLive) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                QStringLiteral("Please disconnet all devices first!"));
        return;
    }
    TuvPlayer* player = core->GetTuvPlayer();
    if (player == nullptr) {
        return;
    }
    // Frames are cleared before the extension check, so a path that is refused still drops what
    // was loaded. The check matches ".vrk" anywhere in the path, so "a.vrk.bak" passes.
    player->ClearFrames();
    if (!path.contains(QLatin1String(".vrk"))) {
        return;
    }
    const int version = player->CheckFileVersion(path);
    // -2 and -1 get different messages; any other version goes on to open the file.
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
    // Play mode changes only after a successful open, and the folder, not the file, is remembered.
    core->SetPlayMode(PclPlayMode::kRecordedFile);
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        config->SetPath(kKeyOpenVrkFilePath, QFileInfo(path).absolutePath());
    }
}

void ViewerMainwindow::MsgStatusBarDisplayHandle(int index, QString str)
{
    // Only indexes 1 and 2 name a label; any other index is ignored.
    if (index == 1) {
        m_labelStatus1->setText(str);
    } else if (index == 2) {
        m_labelStatus2->setText(str);
    }
}

void ViewerMainwindow::MsgVtkCursorChangeHandle(int type)
{
    if (m_visualizer == nullptr) {
        return;
    }
    // 1 turns area picking on with a cross cursor, 0 turns it off, and other values change
    // nothing.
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
    // After ReleaseView the visualizer is null, so late update signals render nothing.
    if (m_visualizer != nullptr) {
        m_vtkWidget->renderWindow()->Render();
    }
}

void ViewerMainwindow::DockSpreedSheetVisibleChangedHandle(bool isVisible)
{
    // Hiding the dock clears the spreadsheet, but not when it is hidden because the window was
    // minimised.
    if (!isVisible && !isMinimized()) {
        m_spreedSheetWindow->ClearData();
    }
    m_isSpreedSheetVisible = isVisible;
}

void ViewerMainwindow::closeEvent(QCloseEvent* event)
{
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        // A failed save only logs a warning; the window still closes.
        if (config->Save() != 1) {
            qWarning("ViewerMainwindow: the settings file %s could not be written",
                     qUtf8Printable(config->GetFilePath()));
        }
    }
    // The view is let go before the base class handles the close.
    ReleaseView();
    QMainWindow::closeEvent(event);
}
