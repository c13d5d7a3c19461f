/*
 * Builds a two-frame recording in memory, writes it to a temporary folder and opens it in the main
 * window, with the reading dialog answered by a script instead of a modal loop. Once the status
 * bar counts both frames' points, the tests switch on area pick, drag a band over two points moved
 * away from the grid, and check that the table lists exactly those two records. GridRecord encodes
 * each frame's points, and TwoFrameFile wraps those records in a file header and 24-byte frame
 * headers. SetUp builds the core, the analysis singleton and the window in that order, and
 * TearDown takes them down in reverse.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <QDeadlineTimer>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include <gtest/gtest.h>

#include "core/StatusBarPrinter.h"
#include "core/ViewerCore.h"
#include "files/TuvPlayer.h"
#include "files/vrk_format.h"
#include "golden_bytes.h"
#include "pointcloud/analysis/AnalyzePclModule.h"
#include "view_area_pick.h"
#include "recorded_records.h"
#include "widgets/PromptSeam.h"
#include "windows/mainwindow/ViewerMainwindow.h"
#include "ScriptedAnswerer.h"
#include "TestCoreBuilder.h"
#include "pointcloud/view/view_widget.h"

namespace {

// Milliseconds allowed for each wait in this file: window exposure, dialog hiding, status text and
// pick signals.
constexpr int kWaitMs = 20000;

// A type 0 record of 100 points on a grid of 1 m from (x0, y0) m; the points named by apart lie
// at (-30, 1) m, (-31, 1) m ... instead.
std::vector<uint8_t> GridRecord(int x0, int y0, std::vector<int> apart = {})
{
    GoldenBytes b;
    RecordHeader(b, 0, 0);
    for (int i = 0; i < 100; ++i) {
        // Coordinates are 1000 units per metre. For example, with x0 = 0, y0 = -5 and i = 23, x =
        // 3 * 1000 = 3000 and y = (-5 + 2) * 1000 = -3000, that is (3, -3) m.
        int x = (x0 + i % 10) * 1000;
        int y = (y0 + i / 10) * 1000;
        // The k-th index in apart moves its point to x = -30 - k m, y = 1 m. With apart {3, 7},
        // point 3 goes to (-30, 1) m and point 7 to (-31, 1) m.
        for (size_t k = 0; k < apart.size(); ++k) {
            if (apart[k] == i) {
                x = (-30 - static_cast<int>(k)) * 1000;
                y = 1000;
            }
        }
        // Each point is three 32-bit coordinates, with z always zero, followed by one byte.
        b.I32(x).I32(y).I32(0).U8(40);
    }
    return b.Bytes();
}

std::vector<uint8_t> TwoFrameFile()
{
    VrkDeviceInfo device;
    // strncpy writes at most 15 bytes and pads the rest of those 15 with zeros, because the code
    // is shorter.
    std::strncpy(device.lidarCode, "PICK0", 15);
    device.deviceType = 1;
    std::vector<uint8_t> file = EncodeVrkFileHeader({device}, 50);
    // Frame 0 spans y from -5 to 4 m, with points 3 and 7 moved left of the grid. Frame 1 spans y
    // from 8 to 17 m. Together the frames hold the 200 points that the status label must show.
    const std::vector<uint8_t> records[] = {GridRecord(0, -5, {3, 7}), GridRecord(0, 8)};
    for (int f = 0; f < 2; ++f) {
        VrkFrameHeader h;
        h.currentOffset = static_cast<int64_t>(file.size());
        // Each frame takes a 24-byte header plus its record, so nextOffset equals the file size
        // after both inserts below. For a header ending at byte N and a record of R bytes,
        // nextOffset is N + 24 + R.
        h.nextOffset = h.currentOffset + 24 + static_cast<int64_t>(records[f].size());
        h.frameIndex = f;
        uint8_t header[24];
        EncodeVrkFrameHeader(h, header);
        file.insert(file.end(), header, header + 24);
        file.insert(file.end(), records[f].begin(), records[f].end());
    }
    return file;
}

class PlaybackAreaPickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reading dialog runs without its modal loop until it hides itself.
        m_answerer.answerDialog = [](QDialog* dialog) {
            // The dialog is shown non-modally and polled every 10 ms until it hides itself or
            // kWaitMs runs out. Accepted is returned either way, so a dialog that never hides only
            // costs time.
            dialog->show();
            QDeadlineTimer deadline(kWaitMs);
            while (dialog->isVisible() && !deadline.hasExpired()) {
                QTest::qWait(10);
            }
            return int(QDialog::Accepted);
        };
        PromptSeam::SetAnswerer(&m_answerer);
        m_builder.Add<StatusBarPrinter>().Add<TuvPlayer>();
        m_core = std::make_unique<ViewerCore>(&m_builder);
        // The singleton is created before the window and destroyed after it, so it exists for the
        // window's whole life.
        AnalyzePclModule::CreateInstance();
        m_window = std::make_unique<ViewerMainwindow>();
        m_widget = m_window->findChild<ViewWidget*>(QStringLiteral("vtk_widget"));
        ASSERT_NE(m_widget, nullptr);
    }
    void TearDown() override
    {
        // Reverse order of SetUp. The answerer is unhooked last, so any prompt raised during
        // destruction still reaches it.
        m_window.reset();
        AnalyzePclModule::DestroyInstance();
        m_core.reset();
        PromptSeam::SetAnswerer(nullptr);
    }

    // Turns ground coordinates in metres into widget pixels, for the band corners.
    QPoint ToWidget(double x, double y) { return quend::test::GroundToWidget(m_widget, x, y); }

    // The path of the two-frame recording written under name in the test's folder; empty when it
    // could not be written.
    QString WriteTwoFrameRecording(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        const std::vector<uint8_t> bytes = TwoFrameFile();
        QFile f(path);
        // An empty result covers both a failed open and a short write. Callers assert the path is
        // non-empty.
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
            return QString();
        }
        return path;
    }

    template <typename T>
    T* Child(const char* name)
    {
        T* child = m_window->findChild<T*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, because ASSERT_* only works in functions returning void. A
        // missing child fails the test and null is returned.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    QTemporaryDir m_dir;
    quend::test::ScriptedAnswerer m_answerer;
    quend::test::TestCoreBuilder m_builder;
    std::unique_ptr<ViewerCore> m_core;
    std::unique_ptr<ViewerMainwindow> m_window;
    ViewWidget* m_widget = nullptr;
};

}  // namespace

TEST_F(PlaybackAreaPickTest, PickOnAPausedRecordingListsThePickedRecords)
{
    const QString path = WriteTwoFrameRecording(QStringLiteral("pick.vrk"));
    ASSERT_FALSE(path.isEmpty());
    m_window->resize(1100, 700);
    m_window->show();
    Child<QDockWidget>("dockWidget_spreed_sheet")->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), kWaitMs));
    ASSERT_TRUE(quend::test::ViewWindowReady(m_widget));
    m_window->OpenFileByPath(path);
    // "points: 200" means the first shown window, both frames of 100 points, has reached the view.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Child<QLabel>("label_status_1")->text() == "points: 200"; }, kWaitMs))
        << Child<QLabel>("label_status_1")->text().toStdString();

    auto* areaPick = Child<QPushButton>("pushButton_area_pick");
    areaPick->click();
    // The button is checkable, and the click that checks it turns on area pick.
    ASSERT_TRUE(areaPick->isChecked());
    // Opening the file brought its dock up beside the view, so the view's window is resized.
    ASSERT_TRUE(quend::test::ViewWindowReady(m_widget));
    // Renders once so that the view's camera matches the resized window before ground points are
    // turned into pixels.
    m_widget->renderWindow()->Render();
    // The band spans x from -31.5 to -29.5 m and y from 0.5 to 1.5 m. It holds only the moved
    // points at (-31, 1) and (-30, 1), since every grid point has x of 0 m or more.
    const QPoint from = ToWidget(-31.5, 1.5);
    const QPoint to = ToWidget(-29.5, 0.5);
    // The spy is made before the drag so that a PickFinished emitted during DragBand is not
    // missed.
    QSignalSpy finished(AnalyzePclModule::GetInstance(), &AnalyzePclModule::PickFinished);
    quend::test::DragBand(m_widget, from, to);
    ASSERT_TRUE(finished.wait(kWaitMs));

    auto* table = m_window->findChild<QTableView*>(QStringLiteral("tableView"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 2);
    auto* mean = Child<QLineEdit>("lineEdit_mean");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mean->text().isEmpty(); }, kWaitMs));
    // (-30 + -31) / 2 = -30.5.
    EXPECT_EQ(mean->text(), "-30.5") << "mean X of the two points";
    // The image is saved for inspection only; nothing checks it.
    const QImage image = m_widget->grabFramebuffer();
    image.save(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR "/main_window_playback_pick.png"));
}

// The reading dialog's event loop can let the recording's first window through before the change
// to the recorded-file mode has been announced to the view; the announcement does not wipe it, so
// the window's points can be picked.
TEST_F(PlaybackAreaPickTest, AFirstWindowShownInsideItsModeAnnouncementStays)
{
    const QString path = WriteTwoFrameRecording(QStringLiteral("first.vrk"));
    ASSERT_FALSE(path.isEmpty());
    m_window->resize(1100, 700);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), kWaitMs));
    auto* points = Child<QLabel>("label_status_1");
    bool shownInside = false;
    // Replaces the SetUp answer. After the dialog hides, this answer keeps waiting, still inside
    // OpenFileByPath, until the status shows both frames.
    m_answerer.answerDialog = [&](QDialog* dialog) {
        dialog->show();
        QDeadlineTimer deadline(kWaitMs);
        while (dialog->isVisible() && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        // Still inside the announcement: the first window comes now.
        shownInside = QTest::qWaitFor([&] { return points->text() == "points: 200"; }, kWaitMs);
        return int(QDialog::Accepted);
    };
    m_window->OpenFileByPath(path);
    // True only if the first window reached the status bar before the dialog's answer returned.
    ASSERT_TRUE(shownInside);

    Child<QPushButton>("pushButton_area_pick")->click();
    ASSERT_TRUE(quend::test::ViewWindowReady(m_widget));
    m_widget->renderWindow()->Render();
    QSignalSpy finished(AnalyzePclModule::GetInstance(), &AnalyzePclModule::PickFinished);
    quend::test::DragBand(m_widget, ToWidget(-31.5, 1.5), ToWidget(-29.5, 0.5));
    // Same band as the first test, over the two moved points of frame 0.
    ASSERT_TRUE(finished.wait(kWaitMs)) << "no points under the band";
    auto* table = m_window->findChild<QTableView*>(QStringLiteral("tableView"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 2);
}
