/*
 * Exercises the main window's 3D view with frames fed through SimulatedLive: an area pick over two
 * points, and the Clear action. SetUp builds the core in live mode, then the analysis singleton,
 * the live feed and the window. TearDown destroys them in the reverse order. The helpers map
 * ground coordinates to widget pixels, look for red near a point in a grabbed frame, and find
 * window children by object name.
 */
#include "windows/mainwindow/ViewerMainwindow.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include <QAction>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkActorCollection.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include "core/StatusBarPrinter.h"
#include "core/ViewerCore.h"
#include "pointcloud/analysis/AnalyzePclModule.h"
#include "view_area_pick.h"
#include "simulated_live.h"
#include "TestCoreBuilder.h"
#include "pointcloud/view/view_widget.h"

namespace quend::test {
namespace {

// Upper bound in milliseconds for window exposure, pick completion and repaint polls.
constexpr int kWaitMs = 10000;

// Live frames fed into the window's own 3D view; the spreadsheet asks for an area pick, the
// operator drags a band over two points, and the view shows them red while the spreadsheet lists
// their records and statistics.
class MainWindowAreaPickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_core = std::make_unique<ViewerCore>(&m_builder.Add<StatusBarPrinter>());
        m_core->SetPlayMode(PclPlayMode::kLive);
        AnalyzePclModule::CreateInstance();
        m_live = std::make_unique<SimulatedLive>();
        m_window = std::make_unique<ViewerMainwindow>();
        m_widget = m_window->findChild<ViewWidget*>(QStringLiteral("vtk_widget"));
        ASSERT_NE(m_widget, nullptr);
    }
    // Reverse of SetUp: the window first, then the live feed, the singleton, and finally the core.
    void TearDown() override
    {
        m_window.reset();
        m_live.reset();
        AnalyzePclModule::DestroyInstance();
        m_core.reset();
    }

    // The view's first renderer, whose actor count shows whether anything is drawn.
    vtkRenderer* Renderer() { return m_widget->renderWindow()->GetRenderers()->GetFirstRenderer(); }

    // Widget position of a ground point (origin top left, as Qt counts).
    QPoint ToWidget(double x, double y) { return quend::test::GroundToWidget(m_widget, x, y); }

    // Whether the image shows pure red within 3 pixels of the ground point.
    bool RedNear(const QImage& image, double x, double y)
    {
        // Widget positions are in logical pixels while the framebuffer is in device pixels, so the
        // point is scaled: at ratio 2, widget point (100, 50) reads pixel (200, 100).
        const QPoint at = ToWidget(x, y) * m_widget->devicePixelRatioF();
        // Searches a 7 by 7 square around the point; red above 200 with green and blue below 60
        // counts as pure red.
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const QColor c = image.pixelColor(at + QPoint(dx, dy));
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
                    return true;
                }
            }
        }
        return false;
    }

    // Finds a window child by object name and records a non-fatal failure when it is absent.
    template <typename T>
    T* Child(const char* name)
    {
        T* child = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    TestCoreBuilder m_builder;
    std::unique_ptr<ViewerCore> m_core;
    std::unique_ptr<SimulatedLive> m_live;
    std::unique_ptr<ViewerMainwindow> m_window;
    ViewWidget* m_widget = nullptr;
};

TEST_F(MainWindowAreaPickTest, PickedPointsTurnRedAndFillTheSpreadsheet)
{
    m_window->resize(1100, 700);
    m_window->show();
    Child<QDockWidget>("dockWidget_spreed_sheet")->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), kWaitMs));
    ASSERT_TRUE(quend::test::ViewWindowReady(m_widget));

    // The status line must count 200 points from the two frames before picking starts.
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, -5)));
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, 8, {3, 7}, -30, 1)));
    m_live->Stop();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Child<QLabel>("label_status_1")->text() == "points: 200"; }, kWaitMs));

    auto* areaPick = Child<QPushButton>("pushButton_area_pick");
    // Clicking area pick enters pick mode, shown by the crosshair on both the widget and its view
    // surface.
    areaPick->click();
    ASSERT_TRUE(areaPick->isChecked());
    EXPECT_EQ(m_widget->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(m_widget->ViewSurface()->cursor().shape(), Qt::CrossCursor);

    m_widget->renderWindow()->Render();
    // The two points apart lie at (-30, 1) and (-31, 1).
    const QPoint from = ToWidget(-31.5, 1.5);
    const QPoint to = ToWidget(-29.5, 0.5);
    QSignalSpy finished(AnalyzePclModule::GetInstance(), &AnalyzePclModule::PickFinished);
    quend::test::DragBand(m_widget, from, to);
    ASSERT_TRUE(finished.wait(kWaitMs));

    EXPECT_FALSE(areaPick->isChecked()) << "the pick ends area picking";
    EXPECT_EQ(m_widget->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(m_widget->ViewSurface()->cursor().shape(), Qt::ArrowCursor);
    auto* table = m_window->findChild<QTableView*>(QStringLiteral("tableView"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), 2);
    // The rows list records 103 and 107, and the mean X of -30 and -31 is -30.5.
    EXPECT_EQ(table->model()->index(0, 0).data().toInt(), 103);
    EXPECT_EQ(table->model()->index(1, 0).data().toInt(), 107);
    auto* mean = Child<QLineEdit>("lineEdit_mean");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mean->text().isEmpty(); }, kWaitMs));
    EXPECT_EQ(mean->text(), "-30.5") << "mean X of the two points";

    // The view repaints at the next pass of the event loop.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return RedNear(m_widget->grabFramebuffer(), -30.0, 1.0); }, kWaitMs));
    const QImage image = m_widget->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    image.save(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR "/main_window_area_pick.png"));
    for (const double x : {-30.0, -31.0}) {
        EXPECT_TRUE(RedNear(image, x, 1.0)) << "a red point at x " << x;
    }

    // Hiding the spreadsheet clears it, and with it the red points.
    Child<QDockWidget>("dockWidget_spreed_sheet")->hide();
    // Hiding the dock empties both the table and the statistics at once; the red points go only
    // after a repaint.
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_TRUE(mean->text().isEmpty());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !RedNear(m_widget->grabFramebuffer(), -30.0, 1.0); }, kWaitMs))
        << "no red point left";
}

// Clear empties the view during live frames; the next frame fills it again.
TEST_F(MainWindowAreaPickTest, ClearEmptiesTheViewUntilTheNextFrame)
{
    m_window->resize(1100, 700);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), kWaitMs));
    // Counts the renderer's actors; the count before any frame is the empty baseline.
    auto actors = [this] { return Renderer()->GetActors()->GetNumberOfItems(); };
    const int empty = actors();
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, -5)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return actors() > empty; }, kWaitMs));

    Child<QAction>("actionClear")->trigger();
    // Clear removes the actors right away, without waiting for the event loop.
    EXPECT_EQ(actors(), empty);

    // A new live frame after Clear must draw into the view again.
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, -5)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return actors() > empty; }, kWaitMs));
    m_live->Stop();
}

}  // namespace
}  // namespace quend::test
