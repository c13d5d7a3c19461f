/*
 * Runs GoogleTest checks on the viewer's main window, built through the ViewerMainwindowTest
 * fixture, and on two of its dialogs, a combo box and the compiled-in UI resources. Most tests
 * build a window, wait until it is exposed, find children by object name, trigger actions or send
 * events, and then compare what they see with expected values. The fixture's m_answerer, m_builder
 * and m_desktop record the dialogs run, messages, file requests, adapters, opened programs and
 * URLs, so the checks read these after each command. Screenshots go under the compile-time
 * QUEND_MAINWINDOW_TEST_OUTPUT_DIR.
 */
#include <functional>
#include <map>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include "pointcloud/analysis/ui/ViewerSpreedSheetWindow.h"
#include "pointcloud/view/view_widget.h"
#include "widgets/QuendComboBox.h"
#include "widgets/UiResources.h"
#include "windows/mainwindow/AboutDialog.h"
#include "windows/mainwindow/QuendBeforeUseDialog.h"
#include "ViewerMainwindow_fixture.h"

namespace {

using mainwindow_test::ViewerMainwindowTest;

// Looks up a descendant of any depth by object name. A missing child records a non-fatal failure
// tagged with the name and returns null. Callers that dereference the result must guard it
// themselves, as the layout test does with its ASSERT on the five docks.
template <typename T>
T* Child(const QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QStringList Texts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* action : actions) {
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    }
    return texts;
}

// Returns the first top-level widget whose object name matches, or null. Tests find the windows
// that commands open through this helper.
QWidget* TopLevel(const char* name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name)) {
            return widget;
        }
    }
    return nullptr;
}

// Showing the widget and waiting for exposure before grabbing makes the picture show the laid-out,
// mapped widget. A failed save is only an expectation failure, so the test goes on.
void SaveScreenshot(QWidget& widget, const char* file)
{
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const QString path =
        QDir(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR)).filePath(QLatin1String(file));
    EXPECT_TRUE(widget.grab().save(path));
}

// Nothing here is null-checked. The window must hold a ViewWidget named "vtk_widget" whose render
// window has at least one renderer.
vtkCamera* Camera(const ViewerMainwindow& window)
{
    auto* view = window.findChild<ViewWidget*>(QStringLiteral("vtk_widget"));
    return view->renderWindow()->GetRenderers()->GetFirstRenderer()->GetActiveCamera();
}

TEST_F(ViewerMainwindowTest, OpensWithTheLayoutOfTheForm)
{
    ViewerMainwindow window;
    // A fixed size makes the width checks below meaningful, such as the device dock being at least
    // 360 wide and the notice button sitting past half of 1195.
    window.resize(1195, 785);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* deviceDock = Child<QDockWidget>(window, "dockWidget_device_manager");
    auto* vrkDock = Child<QDockWidget>(window, "dockWidget_vrk_manager");
    auto* externalDock = Child<QDockWidget>(window, "dockWidget_external_tool");
    auto* sheetDock = Child<QDockWidget>(window, "dockWidget_spreed_sheet");
    auto* noticeDock = Child<QDockWidget>(window, "dockWidget_notification_center");
    ASSERT_TRUE(deviceDock && vrkDock && externalDock && sheetDock && noticeDock);
    EXPECT_EQ(window.dockWidgetArea(deviceDock), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(deviceDock->isVisible());
    EXPECT_GE(deviceDock->width(), 360);
    EXPECT_EQ(deviceDock->windowTitle(), QStringLiteral("Device Manager"));
    // Only the VRK dock shares a tab group with the device manager. The three right-hand docks
    // join their own group later.
    EXPECT_EQ(window.tabifiedDockWidgets(deviceDock), QList<QDockWidget*>{vrkDock});
    // Hidden docks may be closed but not moved or floated, because features must equal exactly
    // DockWidgetClosable.
    for (QDockWidget* dock : {vrkDock, externalDock, sheetDock, noticeDock}) {
        SCOPED_TRACE(dock->objectName().toStdString());
        EXPECT_FALSE(dock->isVisible());
        EXPECT_EQ(dock->features(), QDockWidget::DockWidgetClosable);
    }
    for (QDockWidget* dock : {externalDock, sheetDock, noticeDock}) {
        EXPECT_EQ(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    }
    EXPECT_GE(noticeDock->minimumWidth(), 300);

    EXPECT_EQ(Child<QLabel>(window, "label_status_1")->text(), QStringLiteral("Ready..."));
    EXPECT_EQ(Child<QLabel>(window, "label_status_2")->text(), QString());
    auto* notice = Child<QPushButton>(window, "pushButton_notice");
    EXPECT_TRUE(notice->isVisible());
    // Mapping the button's origin into window coordinates and comparing it with half the width
    // places it on the right half of the window.
    EXPECT_GT(notice->mapTo(&window, QPoint()).x(), window.width() / 2);

    EXPECT_EQ(Texts(window.menuBar()->actions()),
              (QStringList{"File", "Tools", "Network Adapter", "Help"}));
    EXPECT_EQ(Texts(Child<QMenu>(window, "menuFile")->actions()),
              (QStringList{"Open", "Save as", "Clear", "Exit"}));
    EXPECT_EQ(Texts(Child<QMenu>(window, "menuOpen")->actions()),
              (QStringList{"Open .vrk File", "Open .csv File", "Open Device Manager"}));
    EXPECT_EQ(Texts(Child<QMenu>(window, "menuTools")->actions()),
              (QStringList{"Grid Property", "Device Settings", "Firmware Upgrade", "File Converter",
                           "Reset Tool", "Options"}));
    EXPECT_EQ(Texts(Child<QMenu>(window, "menuAbout")->actions()),
              (QStringList{"User Manual", "About"}));
    // Inside the test's network namespace the loopback adapter is the only one.
    auto* adapterMenu = Child<QMenu>(window, "menuNet_Adapter");
    // The trailing blanks in the refresh entry are part of the text and must match. The network
    // namespace leaves a single adapter entry.
    EXPECT_EQ(Texts(adapterMenu->actions()),
              (QStringList{"Refresh Adapter    ", "|", "127.0.0.1 (lo)"}));
    // The only adapter entry starts out checked, which means it is selected without a user choice.
    EXPECT_TRUE(adapterMenu->actions().last()->isChecked());

    QStringList tips;
    for (QAction* action : Child<QToolBar>(window, "toolBar_basic_function")->actions()) {
        tips << (action->isSeparator() ? QStringLiteral("|") : action->toolTip());
    }
    EXPECT_EQ(tips, (QStringList{"Open File", "Open Device Manager", "Vrk Manager",
                                 "Device Settings", "Spreadsheet", "Extrinsic Calibration",
                                 "Lidar Visualizer", "|", "Grid Map", "Reset Camera", "Right View",
                                 "Front View", "Top View", "Back View"}));
    // The play tool bar forms a second row under the basic and property tool bars.
    QToolBar* play = nullptr;
    // The loop keeps the last tool bar with that name.
    for (QToolBar* bar : window.findChildren<QToolBar*>()) {
        if (bar->objectName() == QLatin1String("pcl_play_toolbar")) {
            play = bar;
        }
    }
    ASSERT_NE(play, nullptr);
    // toolBarBreak is true when a break sits before this bar, so it starts a new row. The y
    // comparison confirms that the row lies below.
    EXPECT_TRUE(window.toolBarBreak(play));
    EXPECT_GT(play->y(), Child<QToolBar>(window, "toolBar_basic_function")->y());

    // The .las entry exists but is both hidden and disabled.
    auto* openLas = Child<QAction>(window, "action_menu_open_las");
    EXPECT_FALSE(openLas->isVisible());
    EXPECT_FALSE(openLas->isEnabled());
    EXPECT_EQ(Child<QAction>(window, "action_lidar_visualizer")->shortcut(),
              QKeySequence(Qt::Key_V));

    // The short wait lets queued layout and painting finish before the screenshot.
    QTest::qWait(200);
    SaveScreenshot(window, "main_window.png");

    // The right-hand docks form one tab group, in this order, once shown.
    for (QDockWidget* dock : {externalDock, sheetDock, noticeDock}) {
        // Showing the docks lets tabifiedDockWidgets report the other two docks of the group in
        // tab order.
        dock->show();
    }
    EXPECT_EQ(window.tabifiedDockWidgets(externalDock),
              (QList<QDockWidget*>{sheetDock, noticeDock}));
}

// Both 3D views draw without multisampling, and the requests for a repaint that come in one
// pass of the event loop cost the view one render, after them. The main view's picture is
// opaque, so it reaches the view's window by one copy, and it is shown opaque.
TEST_F(ViewerMainwindowTest, ViewRendersOnceForTheRepaintRequestsOfOnePass)
{
    ViewerMainwindow window;
    window.resize(1195, 785);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* view = qobject_cast<ViewWidget*>(window.centralWidget());
    ASSERT_NE(view, nullptr);
    // The view draws into a window of its own, which Qt does not compose with the main window.
    ASSERT_NE(view->ViewSurface(), nullptr);
    // The view's own surface must differ from the main window's handle and must be exposed by
    // itself.
    EXPECT_NE(view->ViewSurface(), window.windowHandle());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view->ViewSurface()));
    EXPECT_EQ(view->renderWindow()->GetMultiSamples(), 0);
    const QList<QVTKOpenGLNativeWidget*> models = window.findChildren<QVTKOpenGLNativeWidget*>();
    // Exactly one widget of this type is expected. The stream message names the one it is meant to
    // be.
    EXPECT_EQ(models.size(), 1) << "the sensor-model view";
    for (QVTKOpenGLNativeWidget* each : models) {
        EXPECT_EQ(each->renderWindow()->GetMultiSamples(), 0);
    }
    EXPECT_TRUE(view->IsSceneOpaque());
    // Alpha is sampled at a corner, the centre and the opposite corner. An opaque picture gives
    // 255 at each of them.
    const QImage picture = view->grabFramebuffer();
    ASSERT_FALSE(picture.isNull());
    for (const QPoint& at : {QPoint(1, 1), QPoint(picture.width() / 2, picture.height() / 2),
                             QPoint(picture.width() - 2, picture.height() - 2)}) {
        EXPECT_EQ(qAlpha(picture.pixel(at)), 255) << at.x() << "," << at.y();
    }

    // The render window fires EndEvent after each render. The callback raises the int that its
    // client data points to, so `renders` counts finished renders.
    int renders = 0;
    vtkNew<vtkCallbackCommand> counter;
    counter->SetClientData(&renders);
    counter->SetCallback(
        [](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
    view->renderWindow()->AddObserver(vtkCommand::EndEvent, counter);
    // Three requests in one pass of the event loop. The count of zero right after them shows that
    // none of them rendered synchronously.
    for (int i = 0; i < 3; ++i) {
        window.msg_update_vtkwidget_handle();
    }
    EXPECT_EQ(renders, 0) << "the render waits for the event loop";
    // Waits up to 30000 ms for the first render. Exactly one then means that the three requests
    // were merged into one render.
    ASSERT_TRUE(QTest::qWaitFor([&] { return renders > 0; }, 30000));
    EXPECT_EQ(renders, 1);
    // The window is destroyed after `renders` and `counter` leave scope. Removing the observer
    // keeps any render during teardown from calling back into them.
    view->renderWindow()->RemoveObserver(counter);
}

// What each command does while the windows it opens are still stand-ins: its dialog runs
// through the prompt seam, its tool window or dock shows, its file dialog opens, or it says why it
// cannot run.
TEST_F(ViewerMainwindowTest, EveryActionIsWired)
{
    ViewerMainwindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Each helper below returns a check closure for a case. This one checks the name of the last
    // dialog the answerer recorded, so the dialog was run through the fixture and not shown.
    auto dialogRun = [&](const char* name) {
        return [this, name] {
            ASSERT_FALSE(m_answerer.dialogNames.empty());
            EXPECT_EQ(m_answerer.dialogNames.back(), QLatin1String(name));
        };
    };
    // The opened window must be application modal. Hiding it afterwards keeps it from covering the
    // next case.
    auto windowShown = [](const char* name) {
        return [name] {
            QWidget* shown = TopLevel(name);
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->isVisible());
            EXPECT_EQ(shown->windowModality(), Qt::ApplicationModal);
            shown->hide();
        };
    };
    // Checks that the last message shown contains the given text, telling why the command did not
    // run.
    auto notBuilt = [this](const char* command) {
        return [this, command] {
            ASSERT_FALSE(m_answerer.messages.empty());
            EXPECT_TRUE(m_answerer.messages.back().text.contains(QLatin1String(command)));
        };
    };
    // Checks the caption of the last file-dialog request recorded by the answerer.
    auto fileDialog = [this](const char* caption) {
        return [this, caption] {
            ASSERT_FALSE(m_answerer.fileRequests.empty());
            EXPECT_EQ(m_answerer.fileRequests.back().caption, QLatin1String(caption));
        };
    };
    // The dock's findChild result is not checked, so each name given must exist.
    auto dock = [&window](const char* name, bool visible) {
        return [&window, name, visible] {
            EXPECT_EQ(window.findChild<QDockWidget*>(QLatin1String(name))->isVisible(), visible);
        };
    };
    // The spy is connected before any case runs, so the DataClear signal that actionClear emits is
    // counted.
    auto* sheet = window.findChild<ViewerSpreedSheetWindow*>();
    QSignalSpy cleared(sheet, &ViewerSpreedSheetWindow::DataClear);
    std::map<QString, std::vector<double>> cameras;
    // Records the camera's direction of projection after a view command, keyed by view name, so
    // the four views can be compared after the loop.
    auto camera = [&](const char* name) {
        return [&, name] {
            double direction[3];
            Camera(window)->GetDirectionOfProjection(direction);
            cameras[QLatin1String(name)] = {direction[0], direction[1], direction[2]};
        };
    };
    struct Case {
        const char* action;
        std::function<void()> check;
    };
    // The cases run in order on one window, and state carries over between them. The device dock
    // starts visible, so actionOpen_Lidar is expected to leave it hidden, while the menu entry
    // shows it both times. Spreadsheet and lidar visualizer each appear twice, expecting shown and
    // then hidden. Exit comes last because it hides the window.
    const Case cases[] = {
        {"actionOpen_tuv", fileDialog("Open File")},
        {"action_menu_open_tuv", fileDialog("Open File")},
        {"action_menu_open_csv", fileDialog("Open Csv File")},
        {"action_menu_open_las", notBuilt("Cannot load .las files")},
        {"action_menu_saveas_las_file", notBuilt("No points to save!")},
        {"action_menu_saveas_csv_file", notBuilt("No points to save!")},
        {"actionAbout", dialogRun("about_dialog")},
        {"actionOptions", dialogRun("options_dialog")},
        {"actionSettings", dialogRun("device_setting_dialog")},
        {"action_tools_settings", dialogRun("device_setting_dialog")},
        {"action_file_converter", dialogRun("file_converter_dialog")},
        {"actionGrid_Property", windowShown("back_grid_property_dialog")},
        {"actionFirmware_Update", windowShown("update_firmware_window")},
        {"actionReset_Tool", windowShown("reset_device_dialog")},
        {"actionOpen_Lidar", dock("dockWidget_device_manager", false)},
        {"action_menu_open_lidar", dock("dockWidget_device_manager", true)},
        {"action_menu_open_lidar", dock("dockWidget_device_manager", true)},
        {"actionVrk_manager", dock("dockWidget_vrk_manager", true)},
        {"actionSpread_sheet", dock("dockWidget_spreed_sheet", true)},
        {"actionSpread_sheet", dock("dockWidget_spreed_sheet", false)},
        {"action_toolbar_external_tool", dock("dockWidget_external_tool", true)},
        {"action_lidar_visualizer", dock("dock_lidar_visualizer", true)},
        {"action_lidar_visualizer", dock("dock_lidar_visualizer", false)},
        {"actionClear", [&] { EXPECT_GE(cleared.count(), 1); }},
        {"actionFront_view", camera("front")},
        {"actionBack_view", camera("back")},
        {"actionRight_view", camera("right")},
        {"actionTop_view", camera("top")},
        {"actionReset_camera", [] {}},
        {"actionGrid_map", [] {}},
        {"action_menu_exit", [&] { EXPECT_FALSE(window.isVisible()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        auto* action = window.findChild<QAction*>(QLatin1String(c.action));
        ASSERT_NE(action, nullptr);
        // Counting the actions before and after each command makes a command that leaves new
        // actions behind, for example by rebuilding a menu, fail the case.
        const size_t receivers = window.findChildren<QAction*>().size();
        action->trigger();
        // processEvents lets queued slots and deferred work from the trigger run before the check
        // reads the result.
        QCoreApplication::processEvents();
        c.check();
        EXPECT_EQ(window.findChildren<QAction*>().size(), receivers);
    }
    // With four views, the a < b filter compares each of the 6 unordered pairs once. Any two equal
    // directions would mean two commands set the same view.
    ASSERT_EQ(cameras.size(), 4u);
    for (const auto& [a, da] : cameras) {
        for (const auto& [b, db] : cameras) {
            if (a < b) {
                SCOPED_TRACE((a + QStringLiteral(" / ") + b).toStdString());
                EXPECT_NE(da, db);
            }
        }
    }
}

TEST_F(ViewerMainwindowTest, AdapterMenuFollowsTheAdapterList)
{
    // The window is never shown. The menu and the adapter selection work on a hidden window.
    ViewerMainwindow window;
    auto* menu = Child<QMenu>(window, "menuNet_Adapter");
    const auto adapters = m_builder.Adapters()->GetAdapters();
    ASSERT_FALSE(adapters.empty());
    // The first two actions are the refresh entry and the separator. The adapter entries follow
    // them in list order.
    auto entries = [menu] { return menu->actions().mid(2); };
    ASSERT_EQ(entries().size(), int(adapters.size()));
    // Triggering the first entry selects index 0 in the fixture's adapter list.
    entries().first()->trigger();
    EXPECT_EQ(m_builder.Adapters()->GetSelectedIndex(), 0);
    EXPECT_TRUE(entries().first()->isChecked());

    // After the refresh the entry count is unchanged and the first entry is still checked, so the
    // selection survives the rebuild.
    Child<QAction>(window, "action_refresh_adapter")->trigger();
    ASSERT_EQ(entries().size(), int(adapters.size()));
    EXPECT_TRUE(entries().first()->isChecked());
    EXPECT_EQ(entries().first()->text(),
              QStringLiteral("%1 (%2)").arg(adapters[0].address, adapters[0].connectionName));
    // The refresh's old entries are gone, not hidden.
    EXPECT_EQ(window.findChildren<QActionGroup*>().first()->actions().size(), int(adapters.size()));
}

TEST_F(ViewerMainwindowTest, ClosingClosesToolDialogsAndReleasesTheViewOnce)
{
    ViewerMainwindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Two tool dialogs are opened so the close can be seen hiding each of them.
    Child<QAction>(window, "actionGrid_Property")->trigger();
    Child<QAction>(window, "actionReset_Tool")->trigger();
    ASSERT_TRUE(TopLevel("back_grid_property_dialog")->isVisible());
    // close() returns true when the close event was accepted. Closing also writes the
    // configuration file that ConfigPath names.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(TopLevel("back_grid_property_dialog")->isVisible());
    EXPECT_FALSE(TopLevel("reset_device_dialog")->isVisible());
    EXPECT_TRUE(QFile::exists(ConfigPath()));
    // A second close event finds nothing left to delete.
    QCloseEvent again;
    // The event is sent directly because a closed window cannot be closed again by close(). It
    // must not fail on what the first close already released.
    QCoreApplication::sendEvent(&window, &again);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("lidar_visualizer_widget")), nullptr);
}

TEST_F(ViewerMainwindowTest, BeforeUseDialogNamesPortsAndOnlyOpensFirewallSettings)
{
    QuendBeforeUseDialog dialog;
    const QString text = Child<QLabel>(dialog, "label_information")->text();
    // The information text must name each listed port number and the address prefix.
    for (const char* part : {"55000", "50000", "50001", "54000", "224.0.2."}) {
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part;
    }
    EXPECT_FALSE(text.contains(QStringLiteral("turning off firewall")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("In this Viewer, the recommended firmwares are:")));
    // The label is compared exactly with a UTF-8 string built from raw bytes.
    EXPECT_EQ(Child<QLabel>(dialog, "label_9")->text(), QString::fromUtf8("BRENNO\xEF\xBC\x9A"));
    SaveScreenshot(dialog, "before_use_dialog.png");

    // The firewall program is looked up on the path: none, then a stand-in named like one.
    QTemporaryDir bin;
    // PATH is saved and then pointed at an empty temporary directory, so the first click finds no
    // program and the desktop seam records nothing.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    auto* goToSetting = Child<QPushButton>(dialog, "pushButton_goto_set");
    goToSetting->click();
    EXPECT_TRUE(m_desktop.programs.empty());
    // An executable script under the looked-up name makes the lookup succeed. Owner read plus
    // execute is enough to run it.
    const QString program = bin.filePath(QStringLiteral("gufw"));
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    goToSetting->click();
    goToSetting->click();
    // PATH is restored before the checks. Two clicks must have launched the same program twice.
    qputenv("PATH", path);
    EXPECT_EQ(m_desktop.programs, (std::vector<QString>{program, program}));
    // Clicking neither accepts nor rejects the dialog, so result stays at 0, the value it held
    // before.
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(ViewerMainwindowTest, AboutLinkGoesThroughTheDesktopSeam)
{
    AboutDialog dialog;
    auto* link = Child<QLabel>(dialog, "label_website_url");
    // The website label holds a rich-text anchor. The support label is plain text, so it shows no
    // link.
    EXPECT_TRUE(link->text().startsWith(QStringLiteral("<a href=")));
    EXPECT_EQ(Child<QLabel>(dialog, "label_support_url")->textFormat(), Qt::PlainText);
    // Making the desktop seam report failure shows how the dialog reacts when an open fails.
    m_desktop.answer = false;
    SaveScreenshot(dialog, "about_dialog.png");
    // Emitting linkActivated stands in for a click. The URL reaches the desktop seam exactly once.
    emit link->linkActivated(QStringLiteral("https://www.example.com"));
    EXPECT_EQ(m_desktop.urls, (std::vector<QUrl>{QUrl(QStringLiteral("https://www.example.com"))}));
    // A failed open leaves the dialog as it was.
    EXPECT_TRUE(dialog.isVisible());
    Child<QPushButton>(dialog, "pushButton_ok")->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(QuendComboBoxTest, WheelLeavesTheSelection)
{
    QuendComboBox combo;
    combo.addItems({QStringLiteral("1px"), QStringLiteral("2px"), QStringLiteral("3px")});
    combo.setCurrentIndex(1);
    combo.show();
    // 120 is one wheel notch in Qt's angle-delta units. One notch up and one down both leave index
    // 1.
    for (int delta : {120, -120}) {
        QWheelEvent wheel(QPointF(5, 5), QPointF(combo.mapToGlobal(QPoint(5, 5))), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&combo, &wheel);
        EXPECT_EQ(combo.currentIndex(), 1);
    }
}

// The style sheets name images as url(:/Kyt View Resource/…), unquoted and with blanks; a
// check box indicator drawn through such a url must show the image's pixels.
TEST(UiResourcesTest, StyleSheetUrlsWithBlanksLoadTheImages)
{
    LoadUiResources();
    const QImage image(QStringLiteral(":/Kyt View Resource/ic_topbar_switch_off.png"));
    ASSERT_FALSE(image.isNull());
    // Each call builds a new check box, so the two grabs share no style state. The box is checked,
    // so the :checked rule applies.
    auto indicator = [](const QString& style) {
        QCheckBox box;
        box.setStyleSheet(style);
        box.setChecked(true);
        box.resize(40, 40);
        return box.grab().toImage();
    };
    const QImage plain = indicator(QStringLiteral("QCheckBox::indicator{width:40px;height:40px}"));
    const QImage styled =
        indicator(QStringLiteral("QCheckBox::indicator{width:40px;height:40px}"
                                 "QCheckBox::indicator:checked{border-image:url(:/Kyt View "
                                 "Resource/ic_topbar_switch_off.png)}"));
    // The switch image is green where its track is; the plain indicator has no green.
    auto greenPixels = [](const QImage& shot) {
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                count += (c.green() > 120 && c.red() < 100 && c.blue() < 120) ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(greenPixels(plain), 0);
    EXPECT_GT(greenPixels(styled), 100);
}

TEST(UiResourcesTest, EveryImageTheWindowsNameIsCompiledIn)
{
    LoadUiResources();
    const char* names[] = {"QUEND_PC_logo@256px.png",
                           "combobox-down-arrow2.png",
                           "ic_cali_load.png",
                           "ic_cali_off.png",
                           "ic_cali_on.png",
                           "ic_cali_read_from_lidar.png",
                           "ic_cali_save.png",
                           "ic_checked.png",
                           "ic_clear_extrinsic.png",
                           "ic_close.png",
                           "ic_colorbar_off.png",
                           "ic_colorbar_on.png",
                           "ic_extrinsic_back.png",
                           "ic_extrinsic_cali_off.png",
                           "ic_extrinsic_cali_on.png",
                           "ic_extrinsic_forward.png",
                           "ic_lidar_visualizer_off.png",
                           "ic_lidar_visualizer_on.png",
                           "ic_notice.png",
                           "ic_notice_active.png",
                           "ic_refresh_cali_device.png",
                           "ic_settings.png",
                           "ic_sort.png",
                           "ic_topbar_arrow_more.png",
                           "ic_topbar_arrow_packup.png",
                           "ic_topbar_connect_off.png",
                           "ic_topbar_connect_on.png",
                           "ic_topbar_coordinate_nor.png",
                           "ic_topbar_datalist_activate.png",
                           "ic_topbar_datalist_nor.png",
                           "ic_topbar_eyes_display.png",
                           "ic_topbar_eyes_hide.png",
                           "ic_topbar_list_activate.png",
                           "ic_topbar_list_nor.png",
                           "ic_topbar_medium_end.png",
                           "ic_topbar_medium_fastforward.png",
                           "ic_topbar_medium_fastreverse.png",
                           "ic_topbar_medium_origin.png",
                           "ic_topbar_medium_play.png",
                           "ic_topbar_medium_stop.png",
                           "ic_topbar_medium_video_off.png",
                           "ic_topbar_medium_video_on.png",
                           "ic_topbar_scan.png",
                           "ic_topbar_scan_activate.png",
                           "ic_topbar_scan_nor.png",
                           "ic_topbar_switch_off.png",
                           "ic_topbar_switch_on.png",
                           "ic_topbar_view_back_nor.png",
                           "ic_topbar_view_front_nor.png",
                           "ic_topbar_view_main_nor.png",
                           "ic_topbar_view_plan_nor.png",
                           "ic_topbar_view_side_nor.png",
                           "no.png"};
    // Pinning the count at 53 makes a dropped or added name fail the test.
    EXPECT_EQ(std::size(names), 53u);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(QImage(QStringLiteral(":/Kyt View Resource/") + QLatin1String(name)).isNull());
    }
}

TEST(UiResourcesTest, WindowsFontResolvesToAnInstalledCjkFont)
{
    // After SubstituteFonts, the family name in Latin letters and a second name given as UTF-8
    // bytes must both resolve to the installed family.
    SubstituteFonts();
    for (const QString& family :
         {QStringLiteral("Microsoft YaHei"),
          QString::fromUtf8("\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91")}) {
        const QFontInfo info{QFont(family)};
        EXPECT_EQ(info.family(), QStringLiteral("WenQuanYi Micro Hei")) << family.toStdString();
    }
}

}  // namespace
