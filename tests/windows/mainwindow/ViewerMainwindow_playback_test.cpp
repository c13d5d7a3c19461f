/*
 * Writes a one-sensor, three-frame recording and opens it through the main window's
 * OpenFileByPath, driving the reading dialog through the fixture's answerer. The first test checks
 * the dialog's final text and progress, the recorded-file play mode, the first window's point
 * count and the device dock's tree. The second test cuts the file short after opening, starts
 * playback from the toolbar, and expects playback to stop with a status message and no message
 * box. ThreeFrameFile lays out the file header, then for each frame a 24-byte header and one
 * record.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTreeWidget>

#include "ViewerMainwindow_fixture.h"
#include "files/vrk_format.h"
#include "windows/mainwindow/PclPlayToolbar.h"
#include "recorded_records.h"

namespace mainwindow_test {
namespace {

// Milliseconds allowed for each wait below.
constexpr int kWaitMs = 20000;

// A 1.1 file of one sensor and three frames of one type 0 record each.
std::vector<uint8_t> ThreeFrameFile()
{
    VrkDeviceInfo device;
    std::strncpy(device.lidarCode, "PLAY0", 15);
    device.deviceType = 1;
    std::vector<uint8_t> file = EncodeVrkFileHeader({device}, 50);
    for (int f = 0; f < 3; ++f) {
        const std::vector<uint8_t> record = MakeRecord(0, 0, f).bytes;
        VrkFrameHeader h;
        h.currentOffset = static_cast<int64_t>(file.size());
        // nextOffset is the file size once this frame's header and record are appended, which is
        // where the next frame starts.
        h.nextOffset = h.currentOffset + 24 + static_cast<int64_t>(record.size());
        h.frameIndex = f;
        uint8_t header[24];
        EncodeVrkFrameHeader(h, header);
        file.insert(file.end(), header, header + 24);
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

TEST_F(ViewerMainwindowTest, OpenedRecordingShowsTheReadingDialogThenItsFirstWindow)
{
    const QString path = m_root.filePath(QStringLiteral("play.vrk"));
    {
        const std::vector<uint8_t> bytes = ThreeFrameFile();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    ViewerMainwindow window;
    window.resize(1100, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QString text;
    int value = -1;
    bool closedItself = false;
    m_answerer.answerDialog = [&](QDialog* dialog) {
        // Any other dialog is refused without being shown.
        if (dialog->objectName() != QLatin1String("init_vrk_file_dialog")) {
            return static_cast<int>(QDialog::Rejected);
        }
        // Shown without its modal loop: it hides itself once the player reports the file ready.
        dialog->show();
        QDeadlineTimer deadline(kWaitMs);
        while (dialog->isVisible() && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        // True only if the dialog hid itself before the deadline. The label and progress bar are
        // read after it hides, so they hold its final state.
        closedItself = !dialog->isVisible();
        text = dialog->findChild<QLabel*>(QStringLiteral("label"))->text();
        value = dialog->findChild<QProgressBar*>(QStringLiteral("progressBar"))->value();
        return static_cast<int>(QDialog::Accepted);
    };
    window.OpenFileByPath(path);
    EXPECT_TRUE(closedItself);
    EXPECT_EQ(text, QStringLiteral("Reading %1...").arg(path));
    // The progress bar stands at 100 when the dialog closes itself.
    EXPECT_EQ(value, 100);
    EXPECT_EQ(m_core->GetPlayMode(), PclPlayMode::kRecordedFile);

    // The first window (two frames of 100 points) reaches the view.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Label(window, "label_status_1") == QStringLiteral("points: 200"); }, kWaitMs))
        << Label(window, "label_status_1").toStdString();
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("dockWidget_vrk_manager"));
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    auto* tree = dock->findChild<QTreeWidget*>(QStringLiteral("treeWidget_vrk_device"));
    ASSERT_NE(tree, nullptr);
    // One top-level entry, matching the single device written in the file header.
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    const QString shot = QDir(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR))
                             .filePath(QStringLiteral("main_window_playback.png"));
    EXPECT_TRUE(window.grab().save(shot));
}

// The file is cut short while it plays: playback stops at the frame that is gone, the Play
// button is released and the status bar says why.
TEST_F(ViewerMainwindowTest, PlaybackOfAFileCutShortStopsAndSaysWhy)
{
    const QString path = m_root.filePath(QStringLiteral("cut.vrk"));
    const std::vector<uint8_t> bytes = ThreeFrameFile();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    ViewerMainwindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    m_answerer.answerDialog = [&](QDialog* dialog) {
        dialog->show();
        QDeadlineTimer deadline(kWaitMs);
        while (dialog->isVisible() && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        return static_cast<int>(QDialog::Accepted);
    };
    window.OpenFileByPath(path);
    ASSERT_EQ(m_core->GetPlayMode(), PclPlayMode::kRecordedFile);
    // Drops the last 100 bytes of the file after it has been opened, so the tail of frame 3 is
    // gone while frames 1 and 2 stay whole.
    ASSERT_TRUE(QFile::resize(path, static_cast<qint64>(bytes.size()) - 100));  // into frame 3

    auto* bar = window.findChild<PclPlayToolbar*>();
    ASSERT_NE(bar, nullptr);
    // Starts playback as the toolbar's Play button would.
    bar->SetPlayState(true);
    ASSERT_TRUE(bar->IsPlaying());
    const QString why =
        QStringLiteral("  Playback stopped: frame 3 of %1 can no longer be read whole").arg(path);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Label(window, "label_status_2") == why; }, kWaitMs))
        << Label(window, "label_status_2").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->IsPlaying(); }, kWaitMs));
    EXPECT_FALSE(m_builder.Player()->IsPlaying());
    // The failure is reported only in status label 2; no message box is raised.
    EXPECT_TRUE(m_answerer.messages.empty());
}

}  // namespace
}  // namespace mainwindow_test
