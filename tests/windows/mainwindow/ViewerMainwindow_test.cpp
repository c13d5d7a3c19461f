/*
 * Tests of the main window on the shared fixture. They cover status text printed from another
 * thread and routed to the attached main window, which label numbers the display handler accepts,
 * and OpenFileByPath's refusals with their message boxes. They also cover the before-use notice
 * and its stored switch, the notification-centre dock and its button image, style-sheet parsing,
 * and the settings file written on close. Dialogs and message boxes go through the fixture's
 * answerer, so nothing blocks; status labels are compared through the fixture's Label helper.
 */
#include "windows/mainwindow/ViewerMainwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QCheckBox>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "core/StatusBarPrinter.h"
#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "files/TuvPlayer.h"
#include "notices/CloudControlServiceManager.h"
#include "notices/ui/AnnouncementWindow.h"
#include "widgets/PromptSeam.h"
#include "ViewerMainwindow_fixture.h"

namespace {

// Milliseconds allowed for each wait below.
constexpr int kWaitMs = 10000;

using mainwindow_test::ViewerMainwindowTest;

TEST_F(ViewerMainwindowTest, TextsPrintedFromAnotherThreadReachTheLabels)
{
    ViewerMainwindow window;
    EXPECT_EQ(Label(window, "label_status_1"), QStringLiteral("Ready..."));
    // Prints from a thread other than the GUI thread. Label 1 is printed twice, so only "points:
    // 2" must remain.
    std::thread worker([] {
        StatusBarPrinter::PrintLabel2(QStringLiteral("  Record time: 00:00:00"));
        StatusBarPrinter::PrintLabel1(QStringLiteral("points: 1"));
        StatusBarPrinter::PrintLabel1(QStringLiteral("points: 2"));
    });
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Label(window, "label_status_1") == QStringLiteral("points: 2"); }, kWaitMs));
    // Checked without waiting: the test relies on label 2, printed first, having arrived by the
    // time label 1 shows its last text.
    EXPECT_EQ(Label(window, "label_status_2"), QStringLiteral("  Record time: 00:00:00"));
}

// Has the window's slot but is no main window.
class Decoy : public QObject {
    Q_OBJECT

public slots:
    // Same signature as the window's status slot; counts every call.
    void MsgStatusBarDisplayHandle(int, QString) { ++received; }

public:
    int received = 0;
};

TEST_F(ViewerMainwindowTest, OnlyTheMainWindowIsAttached)
{
    Decoy decoy;
    // The decoy and then null are attached before the window exists. The window created next must
    // get the text, and the decoy nothing.
    m_builder.Printer()->AttachMainWindow(&decoy);
    m_builder.Printer()->AttachMainWindow(nullptr);
    ViewerMainwindow window;
    StatusBarPrinter::PrintLabel1(QStringLiteral("points: 7"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Label(window, "label_status_1") == QStringLiteral("points: 7"); }, kWaitMs));
    // One more round of events, so that any call queued for the decoy would have landed before it
    // is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(decoy.received, 0);
}

TEST_F(ViewerMainwindowTest, StatusDisplayIgnoresUnknownLabelNumbers)
{
    ViewerMainwindow window;
    struct Case {
        int index;
        const char* label1;
        const char* label2;
    };
    // The cases run in order on one window, so label texts carry over. Index 1 sets "one", index 2
    // sets "two", and 0, 3 and -1, sent with "wrong", must leave both labels as they were.
    const Case cases[] = {
        {1, "one", ""}, {2, "one", "two"}, {0, "one", "two"}, {3, "one", "two"}, {-1, "one", "two"},
    };
    const char* texts[] = {"one", "two"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // texts is indexed only for 1 and 2; every other index gets the text "wrong".
        window.MsgStatusBarDisplayHandle(c.index, c.index >= 1 && c.index <= 2
                                                      ? QString::fromLatin1(texts[c.index - 1])
                                                      : QStringLiteral("wrong"));
        EXPECT_EQ(Label(window, "label_status_1"), QString::fromLatin1(c.label1));
        EXPECT_EQ(Label(window, "label_status_2"), QString::fromLatin1(c.label2));
    }
}

TEST_F(ViewerMainwindowTest, OpenFileByPathReportsEachRefusalInItsOwnBox)
{
    const QString garbage = m_root.filePath(QStringLiteral("garbage.vrk"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64, 'x'));
    }
    // The same 64 bytes under an upper-case extension and a .txt extension.
    QFile::copy(garbage, m_root.filePath(QStringLiteral("garbage.VRK")));
    QFile::copy(garbage, m_root.filePath(QStringLiteral("garbage.txt")));
    struct Case {
        const char* why;
        int playMode;
        const char* file;
        const char* title;  // null: no box
        const char* text;
    };
    // Each case sets a play mode, opens one path and expects either exactly one box with this
    // title and text or none.
    const Case cases[] = {
        {"devices are connected", PclPlayMode::kLive, "garbage.vrk", "Warning!",
         "Please disconnet all devices first!"},
        {"the file does not exist", PclPlayMode::kNothing, "missing.vrk", "Error!",
         "Open file failed!"},
        {"the content is no known recorded file", PclPlayMode::kNothing, "garbage.vrk", "Error!",
         "Invalid File Type!"},
        {"the extension in capitals is not a recorded file", PclPlayMode::kNothing, "garbage.VRK",
         nullptr, nullptr},
        {"a path without .vrk opens nothing", PclPlayMode::kCsvFile, "garbage.txt", nullptr,
         nullptr},
    };
    ViewerMainwindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_core->SetPlayMode(c.playMode);
        m_answerer.messages.clear();
        window.OpenFileByPath(m_root.filePath(QString::fromLatin1(c.file)));
        if (c.title == nullptr) {
            EXPECT_TRUE(m_answerer.messages.empty());
        } else {
            ASSERT_EQ(m_answerer.messages.size(), 1u);
            EXPECT_EQ(m_answerer.messages[0].title, QString::fromLatin1(c.title));
            EXPECT_EQ(m_answerer.messages[0].text, QString::fromLatin1(c.text));
        }
        // The play mode is unchanged in every case, kCsvFile included.
        EXPECT_EQ(m_core->GetPlayMode(), c.playMode);
        QVariant folder;
        // -1: no last-opened folder is stored after any refusal.
        EXPECT_EQ(m_builder.Config()->GetPath(QStringLiteral("open_vrk_file_path"), folder), -1);
    }
}

TEST_F(ViewerMainwindowTest, BeforeUseNoticeFollowsTheStoredSwitch)
{
    struct Case {
        const char* why;
        QVariant stored;  // invalid: key absent
        bool pressOk;     // false: closed by the window's close button
        bool tick;
        int wantDialogs;
        QVariant wantStored;
    };
    // The stored value is a bool or the text read from file. A ticked OK stores false, an unticked
    // OK leaves true, a stored "false" skips the notice, and closing without OK stores nothing
    // even when ticked.
    const Case cases[] = {
        {"absent: shown, ticked and confirmed", QVariant(), true, true, 1, QVariant(false)},
        {"true: shown, confirmed without tick", QVariant(true), true, false, 1, QVariant(true)},
        {"true as read from the file", QVariant(QStringLiteral("true")), true, true, 1,
         QVariant(false)},
        {"false as read from the file: not shown", QVariant(QStringLiteral("false")), true, true, 0,
         QVariant(QStringLiteral("false"))},
        {"absent, closed without OK: nothing stored", QVariant(), false, true, 1, QVariant()},
    };
    ViewerMainwindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh store for each case: keys are never removed from one.
        m_builder.Delete<ViewerConfig>();
        ViewerConfig config(m_root.filePath(QStringLiteral("case/bin")), QString());
        if (c.stored.isValid()) {
            config.SetProperty(QStringLiteral("before_use_notice_enable"), c.stored);
        }
        m_answerer.dialogs = 0;
        // Ticks the box as the case says, then either rejects the dialog or clicks OK and returns
        // the dialog's own result.
        m_answerer.answerDialog = [&](QDialog* dialog) {
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("checkBox"));
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("pushButton_ok"));
            EXPECT_NE(box, nullptr);
            EXPECT_NE(ok, nullptr);
            if (box == nullptr || ok == nullptr) {
                return int(QDialog::Rejected);
            }
            box->setChecked(c.tick);
            if (!c.pressOk) {
                dialog->reject();
                return int(QDialog::Rejected);
            }
            ok->click();
            return dialog->result();
        };
        window.ShowBeforeUseNotice();
        EXPECT_EQ(m_answerer.dialogs, c.wantDialogs);
        QVariant stored;
        const int found = config.GetProperty(QStringLiteral("before_use_notice_enable"), stored);
        // GetProperty returns 1 when the key exists and -1 when it is absent.
        EXPECT_EQ(found, c.wantStored.isValid() ? 1 : -1);
        EXPECT_EQ(stored, c.wantStored);
    }
}

TEST_F(ViewerMainwindowTest, TheNoticeButtonShowsAndHidesTheNotificationCentre)
{
    ViewerMainwindow window;
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("dockWidget_notification_center"));
    ASSERT_NE(dock, nullptr);
    auto* centre = qobject_cast<AnnouncementWindow*>(dock->widget());
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Notification Center"));
    EXPECT_EQ(window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    auto* button = window.findChild<QPushButton*>(QStringLiteral("pushButton_notice"));
    ASSERT_NE(button, nullptr);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Hidden at start; each click of the button toggles the dock.
    EXPECT_FALSE(dock->isVisible()) << "hidden at start";
    button->click();
    EXPECT_TRUE(dock->isVisible());
    window.grab().save(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR "/notification_centre.png"));
    button->click();
    EXPECT_FALSE(dock->isVisible());

    // The button's image follows the centre's count.
    emit centre->MsgNoticeCountChanged(2);
    EXPECT_TRUE(button->styleSheet().contains(QLatin1String("ic_notice_active.png")));
    emit centre->MsgNoticeCountChanged(0);
    EXPECT_TRUE(button->styleSheet().contains(QLatin1String("/ic_notice.png")));
}

// Every style sheet of the window and its docks parses: Qt names what it cannot read.
TEST_F(ViewerMainwindowTest, StyleSheetsParseWithoutWarnings)
{
    // Static because the handler must be a captureless lambda to convert to QtMessageHandler. It
    // is cleared in case the test runs more than once.
    static QStringList s_warnings;
    s_warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            // Debug and info messages are ignored; every other type is kept.
            if (type != QtDebugMsg && type != QtInfoMsg) {
                s_warnings.append(text);
            }
        });
    {
        ViewerMainwindow window;
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Every widget polished, the hidden docks' contents too.
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            widget->ensurePolished();
        }
        QCoreApplication::processEvents();
    }
    // The previous handler is restored only after the window is destroyed, so messages raised
    // during destruction are caught too.
    qInstallMessageHandler(previous);
    // Only the CSS parser's messages fail the test; other warnings are collected but ignored.
    const QStringList css = s_warnings.filter(QStringLiteral("QCssParser"));
    EXPECT_TRUE(css.isEmpty()) << qPrintable(css.join(QLatin1Char('\n')));
}

// The active image promises notices; it shows at start only when a service is configured that
// could bring some.
TEST_F(ViewerMainwindowTest, TheNoticeButtonShowsNoUnreadNoticesWithoutAService)
{
    const auto buttonStyle = [](const ViewerMainwindow& window) {
        auto* button = window.findChild<QPushButton*>(QStringLiteral("pushButton_notice"));
        return button != nullptr ? button->styleSheet() : QString();
    };
    {
        ViewerMainwindow window;
        EXPECT_TRUE(buttonStyle(window).contains(QLatin1String("/ic_notice.png")));
    }
    // The first window above was built before this service existed. From here on GetInstance
    // returns this service, as the assert checks.
    CloudControlServiceManager service;
    ASSERT_EQ(CloudControlServiceManager::GetInstance(), &service);
    {
        // An empty config gives the plain image.
        service.SetServiceConfig({});
        ViewerMainwindow window;
        EXPECT_TRUE(buttonStyle(window).contains(QLatin1String("/ic_notice.png")))
            << "an empty address names no service";
    }
    {
        AnnouncementServiceConfig config;
        // Only the image at start is checked, not any connection to this address.
        config.serviceAddress = QStringLiteral("https://127.0.0.1:9");
        service.SetServiceConfig(config);
        ViewerMainwindow window;
        EXPECT_TRUE(buttonStyle(window).contains(QLatin1String("ic_notice_active.png")));
    }
}

TEST_F(ViewerMainwindowTest, ClosingWritesTheSettingsFile)
{
    {
        ViewerMainwindow window;
        window.show();
        m_answerer.answerDialog = [](QDialog* dialog) {
            dialog->findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
            dialog->findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
            return dialog->result();
        };
        window.ShowBeforeUseNotice();
        // Nothing is written before the window closes.
        EXPECT_FALSE(QFile::exists(ConfigPath()));
        EXPECT_TRUE(window.close());
    }
    ASSERT_TRUE(QFile::exists(ConfigPath()));
    QSettings file(ConfigPath(), QSettings::IniFormat);
    // The ticked box stored false, which the file holds as text.
    EXPECT_EQ(file.value(QStringLiteral("Property/before_use_notice_enable")).toString(),
              QStringLiteral("false"));
    // The nine sensor-id colours, defaults while the settings held none.
    file.beginGroup(QStringLiteral("lidar_id_color"));
    // Nine keys, priority_0 to priority_8.
    EXPECT_EQ(file.childKeys().size(), 9);
    EXPECT_EQ(file.value(QStringLiteral("priority_0")).toString(), QStringLiteral("#ff0000"));
    EXPECT_EQ(file.value(QStringLiteral("priority_8")).toString(), QStringLiteral("#4a86e8"));
}

}  // namespace

#include "ViewerMainwindow_test.moc"
