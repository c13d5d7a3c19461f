/*
 * Drives the main window through its commands and checks what the user would see. Camera presets
 * must set the view direction and up vector, and a calibration signal must remove the scalar bar
 * and then restore it. F11 must switch a frameless full view that hides the bars and docks, and
 * each dock toggle must swap its action's icon. The user-manual command must open the manual or
 * offer the download page. Each test builds its own window on the fixture's core, and the manual
 * tests read back what the fixture's scripted answerer and recording desktop captured instead of
 * showing real dialogs or opening real URLs.
 */
#include <cmath>

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QIcon>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <vtkActor2DCollection.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkScalarBarActor.h>

#include "windows/devicepanel/ExternalParamWindow.h"
#include "windows/mainwindow/UserManual.h"
#include "ViewerMainwindow_fixture.h"
#include "pointcloud/view/view_widget.h"

namespace {

using mainwindow_test::ViewerMainwindowTest;

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
// returning void. The name is streamed into the failure message so the missing child can be
// identified.
template <typename T>
T* Child(const QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Builds a Qt resource path under the viewer's image prefix by appending the file name as Latin-1.
QString Image(const char* file)
{
    return QStringLiteral(":/Kyt View Resource/") + QLatin1String(file);
}

bool ShowsIcon(const QAction& action, const char* file)
{
    // Compares 32-pixel renderings because QIcon has no equality operator. Two icons built from
    // the same image file render to equal images.
    return action.icon().pixmap(32).toImage() == QIcon(Image(file)).pixmap(32).toImage();
}

TEST_F(ViewerMainwindowTest, CameraPresetsLookAlongTheirAxes)
{
    ViewerMainwindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* view = window.findChild<ViewWidget*>(QStringLiteral("vtk_widget"));
    // The first renderer's active camera is read after every trigger, so all cases observe the
    // same camera object.
    vtkCamera* camera = view->renderWindow()->GetRenderers()->GetFirstRenderer()->GetActiveCamera();
    struct Case {
        const char* action;
        double direction[3];  // from the camera to what it looks at
        double up[3];
    };
    // The front view looks along minus x with z up. The top view looks straight down minus z, so z
    // cannot serve as its up vector and x is used instead.
    const Case cases[] = {
        {"actionFront_view", {-1, 0, 0}, {0, 0, 1}},
        {"actionBack_view", {1, 0, 0}, {0, 0, 1}},
        {"actionRight_view", {0, 1, 0}, {0, 0, 1}},
        {"actionTop_view", {0, 0, -1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Child<QAction>(window, c.action)->trigger();
        double direction[3];
        camera->GetDirectionOfProjection(direction);
        const double* up = camera->GetViewUp();
        for (int i = 0; i < 3; ++i) {
            // The 1e-6 tolerance absorbs floating-point rounding in the vectors the camera
            // computes. The index is streamed so a failure names the component.
            EXPECT_NEAR(direction[i], c.direction[i], 1e-6) << i;
            EXPECT_NEAR(up[i], c.up[i], 1e-6) << i;
        }
    }
}

// While calibrating, the points take their sensor's colour: no colour bar stands beside them,
// and the one chosen before comes back afterwards.
TEST_F(ViewerMainwindowTest, CalibrationHidesTheColourBarUntilItEnds)
{
    ViewerMainwindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* view = window.findChild<ViewWidget*>(QStringLiteral("vtk_widget"));
    vtkRenderer* renderer = view->renderWindow()->GetRenderers()->GetFirstRenderer();
    const auto barTitle = [renderer]() -> std::string {
        vtkActor2DCollection* actors = renderer->GetActors2D();
        actors->InitTraversal();
        while (vtkActor2D* actor = actors->GetNextActor2D()) {
            if (auto* bar = vtkScalarBarActor::SafeDownCast(actor)) {
                return bar->GetTitle() != nullptr ? bar->GetTitle() : "";
            }
        }
        return "<none>";
    };
    auto* tool = window.findChild<ExternalParamWindow*>();
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(barTitle(), "Reflectivity");

    // Emitting the tool window's signal directly runs the window's handler without any device
    // involved.
    emit tool->MsgCaliStateChanged(true);
    EXPECT_EQ(barTitle(), "<none>");
    emit tool->MsgCaliStateChanged(false);
    EXPECT_EQ(barTitle(), "Reflectivity");
}

TEST_F(ViewerMainwindowTest, F11OnTheViewSwitchesFullViewAndBack)
{
    ViewerMainwindow window;
    // A fixed size gives the bars and docks room to be laid out visibly before full view starts.
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* view = Child<ViewWidget>(window, "vtk_widget");
    // The menu bar and status bar sit beside the three tool bars because full view hides them too,
    // and they must come back afterwards.
    const QList<QWidget*> bars = {Child<QToolBar>(window, "toolBar_basic_function"),
                                  Child<QToolBar>(window, "pcl_play_toolbar"),
                                  Child<QToolBar>(window, "pcl_property_toolbar"), window.menuBar(),
                                  window.statusBar()};
    // These docks stay hidden after full view ends, even when they were open before it. The device
    // dock is checked separately because it does reappear.
    const char* const otherDocks[] = {"dockWidget_vrk_manager", "dockWidget_external_tool",
                                      "dockWidget_spreed_sheet", "dockWidget_notification_center"};
    auto* deviceDock = Child<QDockWidget>(window, "dockWidget_device_manager");
    // Open docks before full view do not come back after it.
    Child<QAction>(window, "actionSpread_sheet")->trigger();
    Child<QAction>(window, "actionVrk_manager")->trigger();
    ASSERT_TRUE(Child<QDockWidget>(window, "dockWidget_spreed_sheet")->isVisible());

    // processEvents flushes the hide and window-flag changes so the checks below see the full-view
    // state.
    QTest::keyClick(view, Qt::Key_F11);
    QCoreApplication::processEvents();
    // Full view is recognised by the frameless window flag.
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    for (QWidget* bar : bars) {
        EXPECT_FALSE(bar->isVisible()) << bar->objectName().toStdString();
    }
    EXPECT_FALSE(deviceDock->isVisible());
    for (const char* dock : otherDocks) {
        EXPECT_FALSE(Child<QDockWidget>(window, dock)->isVisible()) << dock;
    }
    EXPECT_TRUE(view->isVisible());
    // With the device dock hidden, its action must not show the active scan icon.
    EXPECT_FALSE(
        ShowsIcon(*Child<QAction>(window, "actionOpen_Lidar"), "ic_topbar_scan_activate.png"));

    // A key pressed while the view's own window has the focus reaches that window.
    QTest::keyClick(view->ViewSurface(), Qt::Key_F11);
    QCoreApplication::processEvents();
    // The second F11 leaves full view, so the frame comes back along with every bar.
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    for (QWidget* bar : bars) {
        EXPECT_TRUE(bar->isVisible()) << bar->objectName().toStdString();
    }
    EXPECT_TRUE(deviceDock->isVisible());
    for (const char* dock : otherDocks) {
        EXPECT_FALSE(Child<QDockWidget>(window, dock)->isVisible()) << dock;
    }
    // The device action returns to its active icon, while the spreadsheet action shows its normal
    // icon because its dock stays closed.
    EXPECT_TRUE(
        ShowsIcon(*Child<QAction>(window, "actionOpen_Lidar"), "ic_topbar_scan_activate.png"));
    EXPECT_TRUE(
        ShowsIcon(*Child<QAction>(window, "actionSpread_sheet"), "ic_topbar_datalist_nor.png"));
}

TEST_F(ViewerMainwindowTest, DockTogglesAndCloseButtonsSwitchTheIcons)
{
    ViewerMainwindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        const char* action;
        const char* dock;
        const char* off;
        const char* on;
    };
    // The device dock first: once the vrk dock is raised over it in their tab group, it is off.
    const Case cases[] = {
        {"actionOpen_Lidar", "dockWidget_device_manager", "ic_topbar_scan_nor.png",
         "ic_topbar_scan_activate.png"},
        {"actionVrk_manager", "dockWidget_vrk_manager", "ic_topbar_list_nor.png",
         "ic_topbar_list_activate.png"},
        {"actionSpread_sheet", "dockWidget_spreed_sheet", "ic_topbar_datalist_nor.png",
         "ic_topbar_datalist_activate.png"},
        {"action_toolbar_external_tool", "dockWidget_external_tool", "ic_extrinsic_cali_off.png",
         "ic_extrinsic_cali_on.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        auto* action = Child<QAction>(window, c.action);
        auto* dock = Child<QDockWidget>(window, c.dock);
        // Starting visibility differs from dock to dock, so the toggle is checked as a flip rather
        // than against a fixed state.
        const bool wasVisible = dock->isVisible();
        action->trigger();
        EXPECT_NE(dock->isVisible(), wasVisible);
        EXPECT_TRUE(ShowsIcon(*action, dock->isVisible() ? c.on : c.off));
        // If the toggle hid the dock, it is triggered again so the close-button step always starts
        // from an open dock.
        if (!dock->isVisible()) {
            action->trigger();
        }
        ASSERT_TRUE(dock->isVisible());
        // The dock's own close button: the icon follows, and the next click opens it again.
        dock->close();
        EXPECT_TRUE(ShowsIcon(*action, c.off));
        action->trigger();
        EXPECT_TRUE(dock->isVisible());
        EXPECT_TRUE(ShowsIcon(*action, c.on));
    }
    // The sensor-model action has no dock in this list, so only its on and off icons are checked,
    // starting from off.
    auto* sensorModel = Child<QAction>(window, "action_lidar_visualizer");
    sensorModel->trigger();
    EXPECT_TRUE(ShowsIcon(*sensorModel, "ic_lidar_visualizer_on.png"));
    sensorModel->trigger();
    EXPECT_TRUE(ShowsIcon(*sensorModel, "ic_lidar_visualizer_off.png"));
}

TEST_F(ViewerMainwindowTest, UserManualOpensThroughTheDesktopOrOffersTheDownload)
{
    // Answers the manual's download question with download, other boxes with Yes.
    mainwindow_test::ScriptedAnswerer answerer;
    // Captured by reference so each step can change the answer before calling OpenUserManual.
    QMessageBox::StandardButton download = QMessageBox::Yes;
    answerer.press = [&download](const PromptMessage& message) {
        // Only the download question carries a No button, so only it receives the scripted answer.
        // For example, with download set to No the missing-manual warning is declined and nothing
        // is opened.
        return message.buttons.testFlag(QMessageBox::No) ? download : QMessageBox::Yes;
    };
    PromptSeam::SetAnswerer(&answerer);
    // program is the bin folder. The manual is looked up one level above it under doc/user manual,
    // which the folder check below confirms.
    const QString program = m_root.filePath(QStringLiteral("install/bin"));
    const QString folder = m_root.filePath(QStringLiteral("install/doc/user manual"));
    const QString manual = folder + QStringLiteral("/Quend Viewer User Manual.html");
    ASSERT_TRUE(QDir().mkpath(program));

    // Missing: the folder is made, and the question offers the downloads page.
    download = QMessageBox::No;
    // The missing folder is created before the question is asked.
    OpenUserManual(program);
    EXPECT_TRUE(QDir(folder).exists());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.messages[0].title, "Warning!");
    EXPECT_EQ(answerer.messages[0].text,
              "Quend Viewer User Manual doesn't exist, do you need to download?");
    EXPECT_TRUE(m_desktop.urls.empty()) << "No opens nothing";
    download = QMessageBox::Yes;
    OpenUserManual(program);
    ASSERT_EQ(m_desktop.urls.size(), 1u);
    EXPECT_TRUE(m_desktop.urls[0].path().endsWith(QLatin1String("/downloads")));
    // With the recording desktop reporting failure, accepting the download must raise a critical
    // "Failed to open url!" box.
    m_desktop.answer = false;
    OpenUserManual(program);
    EXPECT_EQ(answerer.messages.back().text, "Failed to open url!");
    EXPECT_EQ(answerer.messages.back().icon, QMessageBox::Critical);

    // Present: opened as a local file; a failing viewer is told.
    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Both recorders are cleared so the counts below cover only the case where the file exists.
    answerer.messages.clear();
    m_desktop.urls.clear();
    m_desktop.answer = true;
    OpenUserManual(program);
    ASSERT_EQ(m_desktop.urls.size(), 1u);
    EXPECT_EQ(m_desktop.urls[0], QUrl::fromLocalFile(manual));
    EXPECT_TRUE(answerer.messages.empty());
    m_desktop.answer = false;
    OpenUserManual(program);
    ASSERT_EQ(answerer.messages.size(), 1u);
    // The full path is appended after a newline to the failure text.
    EXPECT_EQ(answerer.messages[0].text, "Failed to open Quend Viewer User Manual.html!\n" + manual)
        << "the path on a line of its own, to open by hand";

    // A program in the root folder has no level above it.
    answerer.messages.clear();
    // "/" has no parent folder, so the lookup stops with an error box and nothing is opened.
    OpenUserManual(QStringLiteral("/"));
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].title, "Error!");
    EXPECT_EQ(answerer.messages[0].text,
              "Program path is abnormal, please download and install Quend Viewer again!");
    // Points the seam back at the fixture's answerer before the local answerer goes out of scope.
    PromptSeam::SetAnswerer(&m_answerer);
}

// The build puts the manual where the command looks for it, beside the programs' bin folder.
TEST_F(ViewerMainwindowTest, UserManualCommandOpensTheBuiltManual)
{
    // The window is not shown. The command runs against the real program folder, and the fixture's
    // desktop recorder captures the URL.
    ViewerMainwindow window;
    Child<QAction>(window, "actionQuend_Viewer_Tutorial")->trigger();
    // The message count is printed on failure to show whether an error box was raised instead of
    // an open.
    ASSERT_EQ(m_desktop.urls.size(), 1u) << "messages: " << m_answerer.messages.size();
    const QString path = m_desktop.urls[0].toLocalFile();
    EXPECT_TRUE(path.endsWith(QLatin1String("/doc/user manual/Quend Viewer User Manual.html")));
    QFile manual(path);
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(manual.readAll());
    // Topics are matched case-insensitively, so heading capitalisation does not matter.
    for (const char* topic : {"Discover and connect", "Sampling", "Recording", "Playback",
                              "conversion", "calibration", "Settings", "upgrade", "demo"}) {
        EXPECT_TRUE(text.contains(QLatin1String(topic), Qt::CaseInsensitive)) << topic;
    }
}

}  // namespace
