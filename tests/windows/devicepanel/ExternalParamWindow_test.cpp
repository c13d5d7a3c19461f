/*
 * Drives the extrinsic parameter window through its widgets and checks what it shows, emits and
 * writes. A table of cases checks FormatValue's rounding on its own. The fixture builds a fresh
 * window for each test, routes file choosers and message boxes to a queued answerer, and records
 * each pose map the window hands to the static model pose sink. The first test loads poses from
 * XML files in a temporary directory and exercises the dials, typed edits and the bounded undo
 * history. The second connects simulated devices and samples points so calibration may start, then
 * applies, groups and reads back poses before stopping.
 */
#include "windows/devicepanel/ExternalParamWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QDial>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include "devices/device_types.h"
#include "devices/extrinsic_file.h"
#include "panel_fixture.h"

namespace quend::test {
namespace {

using Poses = QMap<QString, ExtrinsicPose>;

// FormatValue rounds to the given decimals, then drops trailing zeros and a bare point. For
// example, 12.3456 at 2 becomes 12.35, and 0.0004 at 3 rounds to 0.000 and prints as 0. A negative
// value that rounds to zero keeps its sign: −0.001 at 2 prints as −0. The long 1.1070000477 still
// reads 1.107 at 3.
TEST(ExternalParamWindowFormat, FormatValueCutsTrailingZeros)
{
    struct Case {
        double value;
        int decimals;
        const char* want;
    };
    const Case cases[] = {
        {1.5, 2, "1.5"},     {2.0, 2, "2"},       {12.3456, 2, "12.35"},
        {0.004, 3, "0.004"}, {0.0004, 3, "0"},    {-0.001, 2, "-0"},
        {100.0, 3, "100"},   {-12.5, 2, "-12.5"}, {1.1070000477, 3, "1.107"},
        {0.0, 2, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(ExternalParamWindow::FormatValue(c.value, c.decimals).toStdString(), c.want);
    }
}

class ExternalParamWindowTest : public PanelTestBase {
protected:
    // The answerer and the sink are installed before the window is built, so anything the
    // constructor asks or pushes already lands in this fixture. The ASSERT on the three widgets
    // stops the test early if the form's object names differ.
    void SetUp() override
    {
        PanelTestBase::SetUp();
        PromptSeam::SetAnswerer(&files);
        ASSERT_TRUE(dir.isValid());
        ExternalParamWindow::SetModelPoseSink(
            [this](const Poses& poses) { modelPoses.push_back(poses); });
        window = std::make_unique<ExternalParamWindow>();
        table = window->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        coarse = window->findChild<QDial*>(QStringLiteral("dial_coarse"));
        fine = window->findChild<QDial*>(QStringLiteral("dial_fine"));
        ASSERT_TRUE(table && coarse && fine);
    }
    // The window goes first, while the sink still points at this fixture. The sink is then cleared
    // because it is a class-wide hook whose lambda captures this fixture and would outlive it.
    void TearDown() override
    {
        window.reset();
        ExternalParamWindow::SetModelPoseSink({});
        PanelTestBase::TearDown();
    }

    QString WriteFile(const QString& name, const Poses& poses)
    {
        const QString path = dir.filePath(name);
        EXPECT_EQ(WriteExtrinsicXmlFile(path, poses), ExtrinsicFileStatus::Ok);
        return path;
    }
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = table->item(row, column);
        return item != nullptr ? item->text() : QStringLiteral("<none>");
    }
    // Replaces the selection with exactly the given (row, column) cells; each cell must already
    // hold an item.
    void Select(std::initializer_list<std::pair<int, int>> cells)
    {
        table->clearSelection();
        for (const auto& cell : cells) {
            table->item(cell.first, cell.second)->setSelected(true);
        }
    }
    // Looks the action up by object name; findChild gives null when none matches.
    QAction* Action(const char* name) const
    {
        return window->findChild<QAction*>(QLatin1String(name));
    }
    // The points a calibration needs: sample until the live window holds point records.
    void SampleSomePoints()
    {
        QStringList failed;
        // Both switches of the devices' sampling must return 1. In between, the live builder is
        // started and polled until its window holds at least one point record.
        ASSERT_EQ(Devices()->SetSampling(true, failed), 1);
        builder.Live()->StartSampling();
        ASSERT_TRUE(WaitFor([&] {
            std::vector<PclPointDetail> records;
            builder.Live()->GetWindowPointDetails(records);
            return !records.empty();
        }));
        builder.Live()->StopSampling();
        ASSERT_EQ(Devices()->SetSampling(false, failed), 1);
    }

    PanelAnswerer files;  // with the paths queued for the file choosers
    QTemporaryDir dir;
    std::unique_ptr<ExternalParamWindow> window;
    QTableWidget* table = nullptr;
    QDial* coarse = nullptr;
    QDial* fine = nullptr;
    // Each pose map the window sent to the sink, oldest first; the tests read the newest with
    // back().
    std::vector<Poses> modelPoses;
};

// Rows follow the QMap order of the serials, so A0001, B0002 and C0003 are rows 0 to 2. Columns 1
// to 6 hold the six pose values in ExtrinsicPose order, which puts yaw in column 3, x in column 4
// and z in column 6.
TEST_F(ExternalParamWindowTest, DialsTypingAndHistoryAcrossATableRebuild)
{
    Poses first;
    first.insert(QStringLiteral("A0001"), {0, 0, 10.0f, 1.2f, 0, 0});
    first.insert(QStringLiteral("B0002"), {0, 0, 0, 0, 0, 0});
    first.insert(QStringLiteral("C0003"), {0, 0, 0, 0.5f, 0, 0});
    ASSERT_EQ(window->ReadExtrinsicFile(WriteFile("first.xml", first)), 1);
    ASSERT_EQ(table->rowCount(), 3);
    QSignalSpy changed(window.get(), &ExternalParamWindow::MsgTableExtrinsicChanged);

    // The dial sums: base + coarse steps + fine steps, per column kind.
    Select({{0, 3}});
    EXPECT_TRUE(coarse->isEnabled() && fine->isEnabled());
    coarse->setValue(3);
    fine->setValue(-50);
    // Yaw starts at A0001's loaded 10 and ends at 12.5 after coarse 3 and fine −50.
    EXPECT_EQ(Cell(0, 3), QStringLiteral("12.5"));
    Select({{0, 4}});
    coarse->setValue(-2);
    fine->setValue(7);
    // x starts at 1.2 and ends at 1.107 after coarse −2 and fine 7.
    EXPECT_EQ(Cell(0, 4), QStringLiteral("1.107"));
    // Four setValue calls give four signals; the selection changes between them add none.
    EXPECT_EQ(changed.count(), 4) << "one snapshot per dial value";
    ASSERT_FALSE(modelPoses.empty());
    // The sink already received the edited table, so the model holds x 1.107 for A0001.
    EXPECT_FLOAT_EQ(modelPoses.back().value("A0001").x, 1.107f);

    // Two columns disable the dials.
    Select({{0, 1}, {1, 3}});
    // Row 0 column 1 plus row 1 column 3 spans two columns, so the dials are disabled.
    EXPECT_FALSE(coarse->isEnabled());

    // Typing: refused text goes back, a selection of one column takes the typed value.
    Select({{1, 4}});
    // Exponent notation is refused, and the cell falls back to B0002's loaded x of 0. A
    // leading-point −.5 is accepted and written back in the window's format as −0.5.
    table->item(1, 4)->setText(QStringLiteral("1e3"));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("0"));
    table->item(1, 4)->setText(QStringLiteral("-.5"));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("-0.5"));
    Select({{0, 4}, {1, 4}, {2, 4}});
    // Typing into one cell of a one-column selection copies the value to every selected row.
    table->item(2, 4)->setText(QStringLiteral("7"));
    EXPECT_EQ(QStringList({Cell(0, 4), Cell(1, 4), Cell(2, 4)}), QStringList({"7", "7", "7"}));
    // Enabled by hand, so the triggers below do not depend on when the window itself enables undo
    // and redo.
    Action("actionextrinsic_revoke")->setEnabled(true);
    Action("actionextrinsic_redo")->setEnabled(true);
    Action("actionextrinsic_revoke")->trigger();
    // The restored values are 1.107 from the dials, −0.5 typed above, and C0003's loaded 0.5.
    EXPECT_EQ(QStringList({Cell(0, 4), Cell(1, 4), Cell(2, 4)}),
              QStringList({"1.107", "-0.5", "0.5"}))
        << "one snapshot for the three cells";
    Action("actionextrinsic_redo")->trigger();
    EXPECT_EQ(Cell(0, 4), QStringLiteral("7"));

    // A rebuild starts the history over: the rows are now other sensors in other places, and
    // an undo must not carry the old table's values onto them.
    Poses second;
    // In QMap order 0FIRST becomes row 0 and B0002 row 1; B0002 keeps its serial but not its row
    // or values.
    second.insert(QStringLiteral("0FIRST"), {1, 1, 1, 1, 1, 1});
    second.insert(QStringLiteral("B0002"), {2, 2, 2, 2, 2, 2});
    ASSERT_EQ(window->ReadExtrinsicFile(WriteFile("second.xml", second)), 1);
    const int before = changed.count();
    // With the history restarted, undo finds nothing older than the loaded table and leaves x at 1
    // and 2.
    Action("actionextrinsic_revoke")->trigger();
    EXPECT_EQ(QStringList({Cell(0, 4), Cell(1, 4)}), QStringList({"1", "2"}));
    Select({{1, 6}});
    table->item(1, 6)->setText(QStringLiteral("4.25"));
    Action("actionextrinsic_revoke")->trigger();
    EXPECT_EQ(Cell(1, 6), QStringLiteral("2"));
    Action("actionextrinsic_revoke")->trigger();
    EXPECT_EQ(Cell(1, 6), QStringLiteral("2")) << "the history's first state is the loaded table";
    Action("actionextrinsic_redo")->trigger();
    EXPECT_EQ(Cell(1, 6), QStringLiteral("4.25"));
    // Five operations since before (undo, edit, undo, undo, redo) give five signals.
    EXPECT_EQ(changed.count(), before + 5) << "undo and redo update the view like an edit";
    // Column 6 is z, so B0002 reaches the sink with z 4.25.
    EXPECT_FLOAT_EQ(modelPoses.back().value("B0002").z, 4.25f);

    // The history keeps 50 snapshots: 60 undos after 55 changes stop 49 steps back.
    Select({{0, 1}});
    for (int i = 1; i <= 55; ++i) {
        table->item(0, 1)->setText(QString::number(i));
    }
    for (int i = 0; i < 60; ++i) {
        Action("actionextrinsic_revoke")->trigger();
    }
    // The 56 states (the loaded table plus 55 edits) are cut to the newest 50, so the oldest one
    // left is the state after edit 6.
    EXPECT_EQ(Cell(0, 1), QStringLiteral("6"));

    // A broken file is refused and leaves the table as it was.
    QFile broken(dir.filePath(QStringLiteral("broken.xml")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The text breaks off inside the element, so the XML never closes.
    broken.write("<Quend><Device roll=\"1\" pitch=\"1\" yaw=\"1\" x=\"1\" y=\"1\" z=\"1\">X");
    broken.close();
    // −1 marks the refusal; the table keeps its 2 rows and the value the undos left.
    EXPECT_EQ(window->ReadExtrinsicFile(broken.fileName()), -1);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("6"));
}

// Two simulated devices join: a direct Arkel sensor, and a hub with one Elmet behind it. Each
// AddDevice is retried inside WaitFor until it returns 1.
TEST_F(ExternalParamWindowTest, CalibrationAppliesThePosesTheDevicesReadBack)
{
    devsim::SimDevice* sensor = Start(devsim::MakeSensorConfig(DeviceType::kArkel, 2));
    const devsim::SubSensorConfig sub = devsim::MakeSubSensorConfig(DeviceType::kElmet, 3, 1);
    devsim::SimDevice* hub = Start(devsim::MakeHubConfig(DeviceType::kHub, 4, {sub}));
    ASSERT_TRUE(sensor && hub);
    for (devsim::SimDevice* device : {sensor, hub}) {
        ASSERT_TRUE(WaitFor([&] {
            int error = 0;
            return Devices()->AddDevice(device->Code(), error) == 1;
        }));
    }
    // Rows are found by the serial in the vertical header, or −1 when absent, because row order
    // follows the codes.
    auto rowOf = [&](const QString& serial) {
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->verticalHeaderItem(row)->text() == serial) {
                return row;
            }
        }
        return -1;
    };
    // Clears earlier messages, so each step counts only the boxes its own apply shows.
    auto apply = [&] {
        files.messages.clear();
        window->findChild<QPushButton*>(QStringLiteral("pushButton_apply"))->click();
    };
    // Queues the file path as the chooser's answer before triggering load, so the window's file
    // prompt receives it.
    auto load = [&](const char* name, const Poses& poses) {
        files.fileAnswers.push_back(WriteFile(QLatin1String(name), poses));
        Action("actionload")->trigger();
    };

    // Refused without points, then started.
    Action("actioncali_control")->trigger();
    // With nothing sampled yet, calibration stays off and a single message gives the reason.
    EXPECT_FALSE(window->IsCalibrating());
    ASSERT_EQ(files.messages.size(), 1u);
    EXPECT_EQ(files.messages.back().text, QStringLiteral("No sampled points to calibrate!"));
    SampleSomePoints();
    QSignalSpy state(window.get(), &ExternalParamWindow::MsgCaliStateChanged);
    Action("actioncali_control")->trigger();
    ASSERT_TRUE(window->IsCalibrating());
    // One state signal per start; the stop at the end adds the second.
    ASSERT_EQ(state.count(), 1);
    EXPECT_TRUE(builder.Live()->IsCalibrating());
    ASSERT_GE(rowOf(sensor->Code()), 0);

    // Out of range: refused before anything is asked or written.
    const int sensorRow = rowOf(sensor->Code());
    Select({{sensorRow, 4}});
    // An x of 3000000 is refused at apply. Only one Error box appears and no Question, so no
    // confirmation is asked and nothing is sent.
    table->item(sensorRow, 4)->setText(QStringLiteral("3000000"));
    apply();
    ASSERT_EQ(files.messages.size(), 1u);
    EXPECT_EQ(files.messages[0].title, QStringLiteral("Error"));

    // A row naming the hub itself: refused before anything is written.
    const ExtrinsicPose wanted{1.5f, -2.0f, 30.0f, 2.5f, -0.75f, 1.25f};
    Poses withHub;
    withHub.insert(sensor->Code(), wanted);
    withHub.insert(hub->Code(), {});
    // The hub's own code as a row is refused with a message starting with that code. The sensor's
    // xMm stays 0, so the valid sensor row is not written either.
    load("hub.xml", withHub);
    apply();
    ASSERT_EQ(files.messages.size(), 1u);
    EXPECT_TRUE(files.messages[0].text.startsWith(hub->Code()))
        << files.messages[0].text.toStdString();
    EXPECT_EQ(sensor->Settings().pose.xMm, 0);

    // A file that also names a sensor nobody connected: the connected ones are written, the
    // other reported.
    Poses loaded;
    loaded.insert(sensor->Code(), wanted);
    loaded.insert(sub.code, {0, 0, 45.0f, 0, 0, 2.0f});
    loaded.insert(QStringLiteral("0NOTCONNECTED01"), {0, 0, 0, 0, 0, 0});
    load("loaded.xml", loaded);
    ASSERT_EQ(table->rowCount(), 3);
    // The first box is the confirmation question. The second reports success and lists the serial
    // that has no connected device.
    apply();
    ASSERT_EQ(files.messages.size(), 2u);
    EXPECT_EQ(files.messages[0].icon, QMessageBox::Question);
    EXPECT_EQ(files.messages[1].text,
              QStringLiteral("Write extrinsic parameters successfully!\r\nNot written, no "
                             "connected device: 0NOTCONNECTED01"));
    const devsim::DevicePose written = sensor->Settings().pose;
    // The table's 2.5, −0.75 and 1.25 arrive as 2500, −750 and 1250 in the device's xMm, yMm and
    // zMm, while yaw 30 is passed as is.
    EXPECT_EQ(written.xMm, 2500);
    EXPECT_EQ(written.yMm, -750);
    EXPECT_EQ(written.zMm, 1250);
    EXPECT_FLOAT_EQ(written.yaw, 30.0f);
    ExtrinsicPose inUse;
    // The live builder holds the applied pose for the sensor, equal field for field to the row.
    ASSERT_EQ(builder.Live()->GetLidarExtrinsic(sensor->Code(), inUse), 1);
    EXPECT_EQ(inUse, wanted);

    // Groups: the units of one sensor (same first 14 characters) go together, and ticked
    // rows are selected together.
    Poses units;
    // The first two serials share the 14 characters 1LVAAAAAAAAAAA and form one group;
    // 2OTHER00000001 stands alone.
    units.insert(QStringLiteral("1LVAAAAAAAAAAA1"), {});
    units.insert(QStringLiteral("1LVAAAAAAAAAAA2"), {});
    units.insert(QStringLiteral("2OTHER00000001"), {});
    load("units.xml", units);
    auto selectedRows = [&](int column) {
        QList<int> rows;
        for (const QTableWidgetItem* item : table->selectedItems()) {
            EXPECT_EQ(item->column(), column);
            rows.push_back(item->row());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    Select({{0, 3}});
    // Selecting a cell in one unit selects the same column in its partner.
    EXPECT_EQ(selectedRows(3), QList<int>({0, 1}));
    for (int row : {2, 0}) {
        // setCheckState does not emit cellClicked, so the click is emitted by hand to run the
        // window's handler.
        table->item(row, 0)->setCheckState(Qt::Checked);
        emit table->cellClicked(row, 0);
    }
    // Ticking row 0 also ticks its partner, row 1, and a tick clears the selection.
    EXPECT_EQ(table->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_TRUE(table->selectedItems().isEmpty());
    Select({{2, 1}});
    // With all three rows ticked, selecting one ticked cell selects that column in every ticked
    // row.
    EXPECT_EQ(selectedRows(1), QList<int>({0, 1, 2}));
    table->item(2, 0)->setCheckState(Qt::Unchecked);
    emit table->cellClicked(2, 0);
    Select({{1, 2}});
    // After row 2 is unticked, the selection reaches only rows 0 and 1.
    EXPECT_EQ(selectedRows(2), QList<int>({0, 1}));

    // Read back from the devices: the sensor and the one behind the hub.
    Action("actionread_from_device")->trigger();
    // Reading back rebuilds the table from the connected devices: the sensor and the hub's Elmet,
    // but not the hub or the file-only serials.
    ASSERT_EQ(table->rowCount(), 2);
    const int row = rowOf(sensor->Code());
    ASSERT_GE(row, 0);
    EXPECT_EQ(QStringList({Cell(row, 1), Cell(row, 2), Cell(row, 3), Cell(row, 4), Cell(row, 5),
                           Cell(row, 6)}),
              QStringList({"1.5", "-2", "30", "2.5", "-0.75", "1.25"}));
    ASSERT_GE(rowOf(sub.code), 0);
    // The Elmet's yaw 45 was written through the hub from loaded.xml.
    EXPECT_EQ(Cell(rowOf(sub.code), 3), QStringLiteral("45"));

    // Stopping drops the table and leaves the mode.
    window->StopCalibration();
    EXPECT_FALSE(window->IsCalibrating());
    EXPECT_FALSE(builder.Live()->IsCalibrating());
    // Stopping clears the table and the builder's mode, and the second state signal carries false.
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(state.count(), 2);
    EXPECT_FALSE(state.last().at(0).toBool());
}

}  // namespace
}  // namespace quend::test
