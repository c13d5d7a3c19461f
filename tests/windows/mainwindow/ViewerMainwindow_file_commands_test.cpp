/*
 * Covers the open and save commands. It walks each refusal when opening a recorded, CSV or LAS
 * file, checks a successful CSV load through the modal progress dialog, and checks saving the kept
 * points as CSV or LAS. Before each command the play mode is set on the fixture's core and the
 * chosen file is queued in the scripted answerer. Results are read back from the answerer's
 * recorded messages, file requests and dialog names, and from the folders stored in the builder's
 * config, where GetPath returns 1 when a folder was stored and -1 when none was.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDockWidget>
#include <QTimer>

#include "ViewerMainwindow_fixture.h"
#include "points/point_records.h"

namespace {

using mainwindow_test::ViewerMainwindowTest;

// Each open command refuses in its own box and leaves the play mode and the stored folder alone.
TEST_F(ViewerMainwindowTest, OpenCommandsReportEachRefusal)
{
    // 64 bytes of 'x' make a readable file that is not a valid recording, for the wrong-type case.
    const QString garbage = m_root.filePath(QStringLiteral("garbage.vrk"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64, 'x'));
    }
    // The copy ends in both extensions, for the case where a name ending in .vrk.csv still counts
    // as a recorded file.
    QFile::copy(garbage, m_root.filePath(QStringLiteral("scan.vrk.csv")));
    // A folder cannot be read as a file, even by root.
    ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("unreadable.vrk")));
    struct Case {
        const char* why;
        const char* action;
        // The play mode is set before the command and must be unchanged afterwards.
        int playMode;
        const char* answer;  // null: the file dialog is cancelled
        // Expected number of file dialogs. It is 0 where the command refuses before asking.
        int fileDialogs;
        const char* title;  // null: no box
        const char* text;
    };
    // With devices live, the command refuses before any file dialog, so fileDialogs is 0 even
    // though an answer is queued. The LAS case also asks nothing. The wrong-extension case runs in
    // CSV mode to show that this refusal keeps that mode too.
    const Case cases[] = {
        {"devices are live", "action_menu_open_tuv", PclPlayMode::kLive, "garbage.vrk", 0,
         "Warning!", "Please disconnet all devices first!"},
        {"devices are live (tool bar)", "actionOpen_tuv", PclPlayMode::kLive, "garbage.vrk", 0,
         "Warning!", "Please disconnet all devices first!"},
        {"cancelled", "action_menu_open_tuv", PclPlayMode::kNothing, nullptr, 1, nullptr, nullptr},
        {"missing file", "action_menu_open_tuv", PclPlayMode::kNothing, "missing.vrk", 1, "Error!",
         "Open file failed!"},
        {"unreadable file", "action_menu_open_tuv", PclPlayMode::kNothing, "unreadable.vrk", 1,
         "Error!", "Open file failed!"},
        {"wrong type", "action_menu_open_tuv", PclPlayMode::kNothing, "garbage.vrk", 1, "Error!",
         "Invalid File Type!"},
        {"wrong extension", "action_menu_open_tuv", PclPlayMode::kCsvFile, "garbage.txt", 1,
         "Error!", "Invalid File!"},
        {"both extensions count as a recorded file", "actionOpen_tuv", PclPlayMode::kNothing,
         "scan.vrk.csv", 1, "Error!", "Invalid File Type!"},
        {"neither extension", "actionOpen_tuv", PclPlayMode::kNothing, "garbage.txt", 1, "Error!",
         "Invalid File!"},
        {"CSV extension in capitals", "action_menu_open_csv", PclPlayMode::kNothing, "points.CSV",
         1, "Error!", "Invalid File!"},
        {"LAS cannot be loaded", "action_menu_open_las", PclPlayMode::kNothing, "points.las", 0,
         "Error!", "Cannot load .las files, only .csv point files can be loaded!"},
    };
    ViewerMainwindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Set directly on the core so each case starts in its own mode regardless of the previous
        // one.
        m_core->SetPlayMode(c.playMode);
        m_answerer.messages.clear();
        m_answerer.fileRequests.clear();
        m_answerer.fileAnswers.clear();
        if (c.answer != nullptr) {
            // Answers are full paths under the temporary root. missing.vrk, points.CSV and
            // points.las are never created.
            m_answerer.fileAnswers.push_back(m_root.filePath(QLatin1String(c.answer)));
        }
        auto* action = window.findChild<QAction*>(QLatin1String(c.action));
        ASSERT_NE(action, nullptr);
        // The LAS action is hidden and disabled; its slot is what the command runs.
        if (QLatin1String(c.action) == QLatin1String("action_menu_open_las")) {
            window.action_menu_open_las_handle();
        } else {
            action->trigger();
        }
        // ASSERT because the message checks below only make sense once the expected number of
        // dialogs has been reached.
        ASSERT_EQ(static_cast<int>(m_answerer.fileRequests.size()), c.fileDialogs);
        if (c.title == nullptr) {
            EXPECT_TRUE(m_answerer.messages.empty());
        } else {
            ASSERT_EQ(m_answerer.messages.size(), 1u);
            EXPECT_EQ(m_answerer.messages[0].title, QLatin1String(c.title));
            EXPECT_EQ(m_answerer.messages[0].text, QLatin1String(c.text));
        }
        EXPECT_EQ(m_core->GetPlayMode(), c.playMode);
        QVariant folder;
        // -1 means no folder was stored, so a refused open never remembers where it looked.
        EXPECT_EQ(m_builder.Config()->GetPath(QStringLiteral("open_vrk_file_path"), folder), -1);
    }
    // The LAS action exists but stays hidden, which is why the loop calls its slot directly.
    ASSERT_FALSE(window.findChild<QAction*>(QStringLiteral("action_menu_open_las"))->isVisible());
}

// A CSV file opened from the menu or the tool bar loads behind the modal progress dialog, and
// the window switches to loaded points with both device docks hidden.
TEST_F(ViewerMainwindowTest, OpenCsvLoadsThePointsBehindTheProgressDialog)
{
    // Five points with x from 0 to 4 and reflectivity from 0 to 40, written as CSV by the saver so
    // the loader reads a file the program itself produced.
    std::vector<PclPointDetail> points(5);
    for (size_t i = 0; i < points.size(); ++i) {
        points[i].x = static_cast<float>(i);
        points[i].y = 1.5f;
        points[i].reflectivity = static_cast<uint8_t>(10 * i);
    }
    m_builder.Saver()->SetLastFramePoints(points);
    const QString csv = m_root.filePath(QStringLiteral("points.csv"));
    m_builder.Saver()->SetCsvFileName(csv);
    ASSERT_GE(m_builder.Saver()->SaveLastFrameCsv(), 0);

    ViewerMainwindow window;
    window.show();
    // The dialog closes itself when the loader reports the end; a guard ends a hung run.
    m_answerer.answerDialog = [](QDialog* dialog) {
        // The 20-second timer rejects a hung dialog. Because the dialog is the timer's context,
        // the timer is dropped if the dialog is destroyed first.
        QTimer::singleShot(20000, dialog, &QDialog::reject);
        // exec runs the dialog's own event loop, and the load proceeds inside it. The result code
        // is returned to the window.
        return dialog->exec();
    };
    // The menu entry and the tool bar's open command must both accept a CSV file.
    for (const char* action : {"action_menu_open_csv", "actionOpen_tuv"}) {
        SCOPED_TRACE(action);
        // Reset to nothing on every round, since the first load leaves the mode at CSV.
        m_core->SetPlayMode(PclPlayMode::kNothing);
        m_answerer.messages.clear();
        m_answerer.dialogNames.clear();
        m_answerer.fileAnswers = {csv};
        window.findChild<QAction*>(QLatin1String(action))->trigger();
        EXPECT_TRUE(m_answerer.messages.empty());
        ASSERT_EQ(m_answerer.dialogNames.size(), 1u);
        EXPECT_EQ(m_answerer.dialogNames[0], QStringLiteral("load_point_file_dialog"));
        EXPECT_EQ(m_core->GetPlayMode(), PclPlayMode::kCsvFile);
        std::vector<PclPointDetail> loaded;
        m_builder.Loader()->GetPoints(loaded);
        ASSERT_EQ(loaded.size(), points.size());
        // loaded[4].x is 4 because point i was given x = i.
        EXPECT_FLOAT_EQ(loaded[4].x, 4.0f);
        EXPECT_FALSE(
            window.findChild<QDockWidget*>(QStringLiteral("dockWidget_vrk_manager"))->isVisible());
        EXPECT_FALSE(window.findChild<QDockWidget*>(QStringLiteral("dockWidget_device_manager"))
                         ->isVisible());
        QVariant folder;
        // 1 means the opened file's folder was stored, unlike in the refusals above.
        EXPECT_EQ(m_builder.Config()->GetPath(QStringLiteral("open_vrk_file_path"), folder), 1);
    }
}

TEST_F(ViewerMainwindowTest, SaveCommandsWriteTheKeptPoints)
{
    ViewerMainwindow window;
    // Clears the messages first so each command's box count starts from zero.
    auto trigger = [&](const char* name) {
        m_answerer.messages.clear();
        window.findChild<QAction*>(QLatin1String(name))->trigger();
    };
    // No source with points: nothing to save, no dialog.
    for (int mode : {PclPlayMode::kNothing, PclPlayMode::kCsvFile, PclPlayMode::kLasFile}) {
        SCOPED_TRACE(mode);
        m_core->SetPlayMode(mode);
        trigger("action_menu_saveas_csv_file");
        ASSERT_EQ(m_answerer.messages.size(), 1u);
        EXPECT_EQ(m_answerer.messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(m_answerer.messages[0].title, QStringLiteral("Error!"));
        EXPECT_EQ(m_answerer.messages[0].text, QStringLiteral("No points to save!"));
    }
    // File requests accumulate across the three modes, so empty means none of them asked for a
    // file.
    EXPECT_TRUE(m_answerer.fileRequests.empty());

    // Paused playback saves the points the recorder keeps.
    m_core->SetPlayMode(PclPlayMode::kRecordedFile);
    std::vector<PclPointDetail> points(3);
    for (size_t i = 0; i < points.size(); ++i) {
        points[i].x = static_cast<float>(i);
    }
    m_builder.Saver()->SetLastFramePoints(points);
    const QString folder = m_root.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* action;
        const char* answer;
        const char* written;
        const char* filter;
    };
    // "cloud.CSV" does not end in lower-case .csv, so .csv is appended to give cloud.CSV.csv.
    // "cloud.csv" is kept as given. "cloud" for LAS becomes cloud.las.
    const Case cases[] = {
        {"action_menu_saveas_csv_file", "cloud.CSV", "cloud.CSV.csv", "*.csv"},
        {"action_menu_saveas_csv_file", "cloud.csv", "cloud.csv", "*.csv"},
        {"action_menu_saveas_las_file", "cloud", "cloud.las", "*.las"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        m_answerer.fileRequests.clear();
        m_answerer.fileAnswers = {folder + QLatin1Char('/') + QLatin1String(c.answer)};
        trigger(c.action);
        ASSERT_EQ(m_answerer.fileRequests.size(), 1u);
        EXPECT_EQ(m_answerer.fileRequests[0].caption, QStringLiteral("Save as"));
        EXPECT_EQ(m_answerer.fileRequests[0].filter, QLatin1String(c.filter));
        ASSERT_EQ(m_answerer.messages.size(), 1u);
        EXPECT_EQ(m_answerer.messages[0].title, QStringLiteral("Notice!"));
        EXPECT_EQ(m_answerer.messages[0].text, QStringLiteral("Save points successfully!"));
        // A non-empty file under the expected name confirms the writer ran with the adjusted name.
        EXPECT_GT(QFileInfo(folder + QLatin1Char('/') + QLatin1String(c.written)).size(), 0);
        QVariant stored;
        // Both formats store the chosen folder under save_las_file_path.
        ASSERT_EQ(m_builder.Config()->GetPath(QStringLiteral("save_las_file_path"), stored), 1);
        EXPECT_EQ(stored.toString(), folder);
    }
    // The stored folder is where the next save dialog starts; a writer that fails says so.
    m_answerer.fileRequests.clear();
    // A path under folders that do not exist makes the writer fail.
    m_answerer.fileAnswers = {m_root.filePath(QStringLiteral("no/such/folder/cloud.csv"))};
    trigger("action_menu_saveas_csv_file");
    ASSERT_EQ(m_answerer.fileRequests.size(), 1u);
    // The dialog starts in the folder the last successful save stored.
    EXPECT_EQ(m_answerer.fileRequests[0].dir, folder);
    ASSERT_EQ(m_answerer.messages.size(), 1u);
    EXPECT_EQ(m_answerer.messages[0].text, QStringLiteral("Faild to save points!"));
}

}  // namespace
