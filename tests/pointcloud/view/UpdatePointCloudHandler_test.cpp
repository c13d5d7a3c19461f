/*
 * Tests the point cloud update handler wired as the main window wires it, on a view rendered off
 * screen. The fixture feeds frames from a simulated live module, records every status text the
 * core prints and counts the handler's repaint requests. The tests cover how a sliding window of
 * frames maps to cloud ids and reuses actors, area picks resolved by the analysis module into
 * record indices, loaded point files, how window size and play mode changes empty the view and
 * free loaded points, late frames of a stopped stream, and a per-sensor calibration view
 * positioned from the extrinsic tool's table.
 */
#include "pointcloud/view/feed/UpdatePointCloudHandler.h"

#include <memory>
#include <string>
#include <vector>

#include <QHeaderView>
#include <QSignalSpy>
#include <QStringList>
#include <QTableWidget>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkActor.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkLODActor.h>
#include <vtkRenderWindow.h>

#include "ViewFixture.h"
#include "core/StatusBarPrinter.h"
#include "core/ViewerCore.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "pointcloud/analysis/AnalyzePclModule.h"
#include "TestCoreBuilder.h"
#include "simulated_live.h"
#include "windows/devicepanel/ExternalParamWindow.h"
#include "windows/mainwindow/point_cloud_feed.h"

namespace quend::test {
namespace {

// The handler on a view drawn off screen, fed by a simulated live module, with the core (its
// status texts collected), the loader, the player and the analysis module it works with, handed
// to it and connected as the main window does.
class HandlerTest : public ViewFixture {
protected:
    // One simulated sensor by default; the calibration tests ask for three.
    void SetUp() override { SetUpWith(1); }

    void SetUpWith(int sensors)
    {
        // The base fixture must run first, because the handler is built on its view.
        ViewFixture::SetUp();
        // The printer is added to the builder before the core is built from it.
        m_builder.Add<StatusBarPrinter>();
        m_core = std::make_unique<ViewerCore>(&m_builder);
        // The context object is the receiver, so the connection lives only as long as the fixture
        // that owns the collected list.
        QObject::connect(m_builder.Printer(), &StatusBarPrinter::MsgWriteToLabel1, &m_context,
                         [this](const QString& text) { m_status.append(text); });
        m_core->SetPlayMode(PclPlayMode::kLive);
        // The analysis module is created per test and destroyed in TearDown, so no pick result
        // carries over between tests.
        AnalyzePclModule::CreateInstance();
        m_analysis = AnalyzePclModule::GetInstance();
        m_live = std::make_unique<SimulatedLive>(sensors);
        m_handler = MakeHandler();
        // The spy is created right after the handler, so its count covers every repaint the
        // handler asks for during a test.
        m_repaints = std::make_unique<QSignalSpy>(m_handler.get(),
                                                  &UpdatePointCloudHandler::MsgUpdateVtkWidget);
        PlaceCamera(0, 0, 150);
        m_view->setTopViewCamera();
    }

    void TearDown() override
    {
        // Teardown runs in reverse dependency order: the spy before the handler it watches, the
        // handler before the sources, analysis module and core it was handed.
        m_repaints.reset();
        m_handler.reset();
        m_live.reset();
        AnalyzePclModule::DestroyInstance();
        m_core.reset();
        ViewFixture::TearDown();
    }

    // Made and connected as the main window does.
    std::unique_ptr<UpdatePointCloudHandler> MakeHandler()
    {
        // The maker returns a raw pointer; wrapping it here makes the fixture the handler's owner.
        return std::unique_ptr<UpdatePointCloudHandler>(MakePointCloudHandler(
            m_view.get(), {&m_live->Module(), &m_player, &m_loader, m_core.get(), m_analysis}));
    }

    // The extrinsic tool's table and calibration switch, connected as the main window does.
    void ConnectTool(ExternalParamWindow& tool) { ConnectExtrinsicTool(&tool, m_handler.get()); }

    QStringList CloudsInView()
    {
        QStringList ids;
        for (const auto& entry : *m_view->getCloudActorMap()) {
            ids << QString::fromStdString(entry.first);
        }
        // Sorting makes the comparisons independent of the actor map's iteration order.
        ids.sort();
        return ids;
    }

    size_t PointsOf(const std::string& id)
    {
        const auto found = m_view->getCloudActorMap()->find(id);
        if (found == m_view->getCloudActorMap()->end()) {
            // An id not in view counts as zero points rather than failing.
            return 0;
        }
        return static_cast<size_t>(
            found->second.actor->GetMapper()->GetInput()->GetNumberOfPoints());
    }

    double PointSizeOf(const std::string& id)
    {
        // -1 is no valid point size, so it is what the test sees if the query leaves the value
        // untouched.
        double size = -1;
        m_view->getPointCloudRenderingProperties(pcl::visualization::PCL_VISUALIZER_POINT_SIZE,
                                                 size, id);
        return size;
    }

    // A rubber band around the two points GridFrame puts apart, at (-20, -20) and (-21, -20).
    void PickThePointsApart()
    {
        // Rendering first makes ToDisplay map through the current camera and window size.
        m_window->Render();
        m_view->setAreaPickingMode(true);
        // The corners span x from -21.5 to -19.5 and y from -20.5 to -19.5, a 2 × 1 box holding
        // both points on y = -20 and nothing else of the grid.
        Drag(ToDisplay(-21.5, -19.5, 0), ToDisplay(-19.5, -20.5, 0));
        m_view->setAreaPickingMode(false);
    }

    // Waits for the pick's data set; the index fields of its records.
    std::vector<uint32_t> PickedIndices()
    {
        std::vector<uint32_t> indices;
        QSignalSpy finished(m_analysis, &AnalyzePclModule::PickFinished);
        // Waits at most 10 seconds; on timeout it records a failure and returns an empty list.
        if (!finished.wait(10000)) {
            ADD_FAILURE() << "the pick did not finish";
            return indices;
        }
        for (const PclPointDetail& record : *m_analysis->GetDataSet()->points) {
            indices.push_back(record.index);
        }
        return indices;
    }

    TestCoreBuilder m_builder;  // keeps the printer, which the core leaves alive
    std::unique_ptr<ViewerCore> m_core;
    QObject m_context;
    // Every status text in the order the core printed it.
    QStringList m_status;
    PointLoader m_loader;
    TuvPlayer m_player;
    AnalyzePclModule* m_analysis = nullptr;
    std::unique_ptr<SimulatedLive> m_live;
    std::unique_ptr<UpdatePointCloudHandler> m_handler;
    std::unique_ptr<QSignalSpy> m_repaints;
};

TEST_F(HandlerTest, KeepsTheNewestFramesOfTheWindowAndCountsTheirPoints)
{
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, 0)));
    const vtkLODActor* first = m_view->getCloudActorMap()->at("0").actor;
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(200, 0, 12)));
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(300, 12, 0)));
    // With the default window of two frames, the third frame pushes cloud 0 out.
    EXPECT_EQ(CloudsInView(), QStringList({"1", "2"}));
    EXPECT_EQ(m_view->getCloudActorMap()->at("2").actor, first)
        << "the oldest cloud takes the new frame in place";
    EXPECT_EQ(PointsOf("1"), 200u);
    EXPECT_EQ(PointsOf("2"), 300u);
    // Counts sum the clouds in view: 100, then 100 + 200, then 200 + 300 once cloud 0 has left.
    EXPECT_EQ(m_status, QStringList({"points: 100", "points: 300", "points: 500"}));
    EXPECT_EQ(m_repaints->count(), 3);

    // Announcements that bring no new frame, including one from the player, which is not the live
    // source, change neither the clouds nor the repaint count.
    emit m_live->Module().MsgUpdatePointFrame();
    emit m_player.MsgUpdatePointFrame();
    EXPECT_EQ(CloudsInView(), QStringList({"1", "2"})) << "no new frame, nothing is added";
    EXPECT_EQ(m_repaints->count(), 3);

    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, 0)));
    // The fourth frame gets id 3, dropping cloud 1.
    EXPECT_EQ(CloudsInView(), QStringList({"2", "3"})) << "ids go on where they were";
    Capture("handler_window");
}

TEST_F(HandlerTest, AnAreaPickOverTheSecondCloudSelectsItsRecordsAndShowsThemRed)
{
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, 0)));
    // The second frame marks grid points 3 and 7, the two points the rubber band encloses.
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, 12, {3, 7})));
    m_live->Stop();
    PickThePointsApart();
    // Records are numbered across the window, so the second cloud's points 3 and 7 come after the
    // first cloud's 100: 103 and 107.
    EXPECT_EQ(PickedIndices(), (std::vector<uint32_t>{103, 107}));

    const auto dataSet = m_analysis->GetDataSet();
    ASSERT_EQ(dataSet->points->size(), 2);
    EXPECT_EQ((*dataSet->points)[0].x, -20.0f);
    EXPECT_EQ((*dataSet->points)[1].x, -21.0f);
    // The overlay under the empty id holds exactly the picked points and is drawn at size 8.
    EXPECT_EQ(PointsOf(""), 2u) << "the overlay";
    EXPECT_EQ(PointSizeOf(""), 8.0);
    EXPECT_EQ(PointSizeOf("1"), 1.0);
    const Image image = Capture("handler_area_pick");
    for (const float x : {-20.0f, -21.0f}) {
        const auto at = ToDisplay(x, -20, 0);
        EXPECT_TRUE(image.AnyNear(
            at[0], at[1], 3,
            [](std::array<int, 3> rgb) { return rgb[0] > 200 && rgb[1] < 60 && rgb[2] < 60; }))
            << "red at " << x;
    }

    // Changing the point size reaches the clouds but leaves the overlay as it was.
    m_handler->SetPointSize(3);
    EXPECT_EQ(PointSizeOf("1"), 3.0);
    EXPECT_EQ(PointSizeOf(""), 8.0) << "the overlay keeps its size";
    m_handler->OnAreaPickClear();
    // Clearing the pick removes only the overlay.
    EXPECT_EQ(CloudsInView(), QStringList({"0", "1"}));
}

TEST_F(HandlerTest, APickIsRefusedWhenTheModuleHoldsOtherFramesThanTheView)
{
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, 0)));
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, 12, {3, 7})));
    // Closed but never taken by the view: the module's window moves on without it.
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 12, 0), false));
    m_live->Stop();
    PickThePointsApart();
    // With the module's frames out of step with the view, no records come back.
    EXPECT_TRUE(PickedIndices().empty());
    EXPECT_EQ(PointsOf(""), 0u) << "an empty overlay";
}

TEST_F(HandlerTest, ARecomputedWindowAsksForOneRepaint)
{
    m_handler->SetFrameWindowSize(3);
    // Both the handler's window and the module's integral count are set to three, so all three
    // frames fall in the recomputed window.
    m_live->Module().SetIntegralFrameCount(3);
    for (int f = 0; f < 3; ++f) {
        ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 12 * f, 0)));
    }
    m_live->Stop();
    QSignalSpy recomputed(&m_live->Module(), &ComputePclModule::MsgUpdateRecomputePoints);
    const int repaints = m_repaints->count();
    m_live->Module().Recompute();
    // The module announces one recomputed frame per frame in the window, three in all.
    ASSERT_TRUE(WaitUntil([&] { return recomputed.count() == 3; }));
    // Three announcements still yield a single repaint request.
    EXPECT_EQ(m_repaints->count(), repaints + 1);
    // The recomputed frames take new ids after 0, 1 and 2.
    EXPECT_EQ(CloudsInView(), QStringList({"3", "4", "5"}));
    // 3 × 100 points.
    EXPECT_EQ(m_status.back(), "points: 300");
}

TEST_F(HandlerTest, LoadedPointsAreOneCloudPickedByTheirOwnIndices)
{
    std::vector<PclPointDetail> records(200);
    auto cloud = std::make_shared<FrameCloudPoints>();
    const std::vector<PointMm> grid = GridFrame(200, 0, 0, {3, 7});
    for (size_t i = 0; i < grid.size(); ++i) {
        // Each record takes GridFrame's coordinates divided by 1000, and the shown cloud uses the
        // same values in white.
        records[i].x = grid[i].x / 1000.0f;
        records[i].y = grid[i].y / 1000.0f;
        pcl::PointXYZRGBA point;
        point.x = records[i].x;
        point.y = records[i].y;
        point.z = 0;
        point.r = point.g = point.b = point.a = 255;
        cloud->push_back(point);
    }
    // The play mode is set to a point file before loading, so the handler shows the loaded points.
    m_core->SetPlayMode(PclPlayMode::kCsvFile);
    m_loader.SetLoadedPoints(records, cloud);
    EXPECT_EQ(CloudsInView(), QStringList({"Load Points"}));
    EXPECT_EQ(m_status.back(), "points: 200");
    PickThePointsApart();
    // A loaded cloud is a single cloud, so the picked indices are the grid's own 3 and 7 with no
    // offset.
    EXPECT_EQ(PickedIndices(), (std::vector<uint32_t>{3, 7}));

    // The same points loaded with no play mode leave the pick without a source.
    m_core->SetPlayMode(PclPlayMode::kNothing);
    m_loader.SetLoadedPoints(records, cloud);
    PickThePointsApart();
    EXPECT_EQ(m_analysis->Pick({}), 1) << "no pick was started without a source";
}

// What the loaded view holds goes with it: leaving its play mode frees the loader's points.
TEST_F(HandlerTest, LeavingTheLoadedViewFreesItsPoints)
{
    auto cloud = std::make_shared<FrameCloudPoints>();
    cloud->resize(300);
    // Reads both what the loader keeps: the records and the shown cloud.
    const auto held = [this] {
        std::vector<PclPointDetail> records;
        m_loader.GetPoints(records);
        auto shown = MakeFrameCloud();
        m_loader.GetCloud(shown);
        return std::make_pair(records.size(), shown->size());
    };
    struct Case {
        const char* why;
        int mode;
        size_t kept;
    };
    // Leaving the loaded view for live, playback or nothing frees all 300 points; switching to
    // another point file type keeps them, and every switch resets the count to 0.
    const Case cases[] = {
        {"live", PclPlayMode::kLive, 0},
        {"playback", PclPlayMode::kRecordedFile, 0},
        {"nothing", PclPlayMode::kNothing, 0},
        {"another point file", PclPlayMode::kLasFile, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_core->SetPlayMode(PclPlayMode::kCsvFile);
        m_loader.SetLoadedPoints(std::vector<PclPointDetail>(300), cloud);
        ASSERT_EQ(held(), std::make_pair(size_t{300}, size_t{300}));
        EXPECT_EQ(m_status.back(), "points: 300");
        m_core->SetPlayMode(c.mode);
        EXPECT_EQ(held(), std::make_pair(c.kept, c.kept));
        EXPECT_EQ(m_status.back(), "points: 0");
    }
}

TEST_F(HandlerTest, WindowSizeAndPlayModeChangesEmptyTheView)
{
    struct Case {
        const char* why;
        std::function<void(UpdatePointCloudHandler&, ViewerCore&)> change;
        double updateRate;
    };
    // Cases run in order and share state: the third runs with the window of nine left by the
    // second, hence its rate. Setting the live mode that SetUp already chose still empties the
    // view.
    const Case cases[] = {
        {"ten frames fall back to masked points", [](auto& h, auto&) { h.SetFrameWindowSize(10); },
         20.0},
        {"nine frames keep every point", [](auto& h, auto&) { h.SetFrameWindowSize(9); }, 0.0001},
        {"a play mode change", [](auto&, auto& core) { core.SetPlayMode(PclPlayMode::kLive); },
         0.0001},
    };
    auto loaded = std::make_shared<FrameCloudPoints>();
    loaded->resize(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_loader.SetLoadedPoints(std::vector<PclPointDetail>(3), loaded);
        ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, 0)));
        // Two clouds are in view before each change, so an empty view proves the change emptied
        // it.
        ASSERT_EQ(CloudsInView().size(), 2);
        c.change(*m_handler, *m_core);
        EXPECT_TRUE(CloudsInView().isEmpty());
        EXPECT_EQ(m_status.back(), "points: 0") << "the count follows the emptied view";
        EXPECT_DOUBLE_EQ(m_interactor->GetDesiredUpdateRate(), c.updateRate);
    }
}

// The frame clock can cut the last frame of a stopped stream after the view has switched to
// another source; that frame is not shown, then or later.
TEST_F(HandlerTest, ALateFrameOfTheStoppedStreamStaysOutOfAnotherSource)
{
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, 0)));
    // The stream's last frame is made but not announced before the switch.
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(200, 0, 12), false));
    m_live->Stop();
    m_core->SetPlayMode(PclPlayMode::kRecordedFile);
    // The late announcement arrives while recorded file playback is the source.
    emit m_live->Module().MsgUpdatePointFrame();
    EXPECT_TRUE(CloudsInView().isEmpty());
    EXPECT_EQ(m_status.back().toStdString(), "points: 0")
        << "emptied by the switch, nothing counted since";
    m_core->SetPlayMode(PclPlayMode::kLive);
    // Back in live mode, announcing again still shows nothing, because the frame was dropped when
    // it first arrived.
    emit m_live->Module().MsgUpdatePointFrame();
    EXPECT_TRUE(CloudsInView().isEmpty()) << "dropped when it came, not kept for later";
}

class CalibrationTest : public HandlerTest {
protected:
    // Three sensors give three calibration clouds.
    void SetUp() override { SetUpWith(3); }
};

TEST_F(CalibrationTest, OneCloudPerSensorPlacedByTheToolsTable)
{
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, 0)));
    m_live->Stop();
    ExternalParamWindow tool;
    ConnectTool(tool);

    QSignalSpy calibrating(&m_live->Module(), &ComputePclModule::MsgUpdateCalibratingPoints);
    m_live->Module().SetCalibrating(true);
    const int repaints = m_repaints->count();
    emit tool.MsgCaliStateChanged(true);
    // The module announces one calibrating cloud per sensor.
    ASSERT_TRUE(WaitUntil([&] { return calibrating.count() == 3; }));
    // In calibration the clouds are named by sensor rather than by frame number.
    EXPECT_EQ(CloudsInView(), QStringList({"1PQX0001", "2PQX0002", "3PQX0003"}));
    EXPECT_EQ(PointsOf("1PQX0001"), 100u);
    EXPECT_EQ(m_repaints->count(), repaints + 2) << "emptied once, then only the third cloud";

    auto* table = tool.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    ASSERT_NE(table, nullptr);
    table->setColumnCount(7);
    table->setRowCount(1);
    // The row header names the cloud the row places; columns 1 to 6 carry its values.
    table->setVerticalHeaderItem(0, new QTableWidgetItem(QStringLiteral("2PQX0002")));
    const char* const values[] = {"0", "0", "0", "5", "-2", "x"};
    for (int column = 1; column <= 6; ++column) {
        table->setItem(0, column, new QTableWidgetItem(QString::fromLatin1(values[column - 1])));
    }
    emit tool.MsgTableExtrinsicChanged();
    double position[3];
    m_view->getCloudActorMap()->at("2PQX0002").actor->GetPosition(position);
    // Columns 4 to 6 give the position: 5 and -2, and 0 for the cell holding x.
    EXPECT_EQ(position[0], 5.0);
    EXPECT_EQ(position[1], -2.0);
    EXPECT_EQ(position[2], 0.0) << "a cell that is no number reads 0";

    m_live->Module().SetCalibrating(false);
    emit tool.MsgCaliStateChanged(false);
    // Ending calibration empties the view and resets the count.
    EXPECT_TRUE(CloudsInView().isEmpty());
    EXPECT_EQ(m_status.back(), "points: 0");
}

TEST_F(CalibrationTest, ALateFrameOfTheStoppedStreamStaysOutOfTheCalibration)
{
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(100, 0, 0)));
    // The stream's last frame: cut as sampling stopped, announced only after the switch.
    ASSERT_TRUE(m_live->ShowFrame(GridFrame(200, 0, 12), false));
    m_live->Stop();
    ExternalParamWindow tool;
    ConnectTool(tool);

    QSignalSpy calibrating(&m_live->Module(), &ComputePclModule::MsgUpdateCalibratingPoints);
    m_live->Module().SetCalibrating(true);
    emit tool.MsgCaliStateChanged(true);
    // The late frame is announced after calibration has begun, and only the three sensor clouds
    // may show.
    emit m_live->Module().MsgUpdatePointFrame();
    ASSERT_TRUE(WaitUntil([&] { return calibrating.count() == 3; }));
    EXPECT_EQ(CloudsInView(), QStringList({"1PQX0001", "2PQX0002", "3PQX0003"}));

    // Once calibration ends the live window is rebuilt and shown again.
    m_live->Module().SetCalibrating(false);
    emit tool.MsgCaliStateChanged(false);
    // The rebuilt live window holds two clouds, none of them a sensor cloud.
    ASSERT_TRUE(WaitUntil([&] { return CloudsInView().size() == 2; }))
        << CloudsInView().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(CloudsInView().contains(QStringLiteral("1PQX0001")));
}

}  // namespace
}  // namespace quend::test
