/*
 * Tests the spreadsheet window that lists picked points in a table and shows the mean, standard
 * deviation, maximum and minimum of one quantity chosen in a combo box. It also covers column
 * group toggles, area picking requests and saving. Each test builds the window after the fixture's
 * core and module, and routes message boxes and file dialogs through PromptSeam to a scripted
 * answerer that records them. Picks come from the fixture's PickAll. Child widgets are found by
 * object name, and signals are watched with QSignalSpy. TearDown undoes SetUp in reverse order.
 */
#include "pointcloud/analysis/ui/ViewerSpreedSheetWindow.h"

#include <gtest/gtest.h>

#include <memory>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "analysis_fixtures.h"
#include "pointcloud/ComputePclModule.h"
#include "widgets/PromptSeam.h"
#include "ScriptedAnswerer.h"

namespace quend::test {
namespace {

class ViewerSpreedSheetWindowTest : public PickFixture {
protected:
    void SetUp() override
    {
        PickFixture::SetUp();
        // The answerer is installed before the window exists, so any prompt the window raises is
        // recorded rather than shown.
        PromptSeam::SetAnswerer(&m_answerer);
        m_window = std::make_unique<ViewerSpreedSheetWindow>();
        m_table = m_window->findChild<QTableView*>();
        // Asserted because every test reads the table through this pointer.
        ASSERT_NE(m_table, nullptr);
        m_combo = Child<QComboBox>("comboBox_statistic_item");
        m_areaPick = Child<QPushButton>("pushButton_area_pick");
    }
    void TearDown() override
    {
        // The window goes first, so no prompt can reach the answerer after it is detached, and
        // nothing built on the core outlives it.
        m_window.reset();
        PromptSeam::SetAnswerer(nullptr);
        PickFixture::TearDown();
    }

    template <typename T>
    T* Child(const char* name)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT only works in functions returning
        // void; a missing child still fails the test and yields null.
        T* child = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    QStringList Headers() const
    {
        QStringList headers;
        // Reads headers from the view's model, so it shows what the table actually displays.
        for (int c = 0; c < m_table->model()->columnCount(); ++c) {
            headers << m_table->model()->headerData(c, Qt::Horizontal).toString();
        }
        return headers;
    }

    // The four statistics fields: mean, standard deviation, maximum, minimum.
    QStringList Fields()
    {
        QStringList fields;
        // The order here fixes the order of every expected QStringList below.
        for (const char* name : {"lineEdit_mean", "lineEdit_std", "lineEdit_max", "lineEdit_min"}) {
            fields << Child<QLineEdit>(name)->text();
        }
        return fields;
    }

    // Picks three records whose quantities read 1, 2 and 3, but Y 1, 2 and 30; waits for the
    // statistics to show.
    void PickOneTwoThree()
    {
        std::vector<PclPointDetail> records;
        for (const double v : {1, 2, 3}) {
            records.push_back(RecordOfValue(v));
        }
        // Y differs from the other quantities, so switching the combo to Y visibly changes all
        // four fields.
        records[2].y = 30.0f;  // Y: 1, 2, 30
        PickAll(records);
        // The fields may fill in after PickAll returns, so this waits until the mean is non-empty
        // instead of reading at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Fields().front().isEmpty(); }, kWaitMs));
    }

    void ClickHeader(int section)
    {
        QHeaderView* header = m_table->horizontalHeader();
        // Five pixels into the section and halfway down keeps the click inside the section and off
        // the border with its neighbour.
        const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    QAction* GroupAction(const QString& text)
    {
        // Groups are matched by their menu text, so a renamed group fails here.
        for (QAction* action : Child<QPushButton>("pushButton_header_enable")->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        // Records a failure naming the missing group.
        ADD_FAILURE() << "no column group " << text.toStdString();
        return nullptr;
    }

    ScriptedAnswerer m_answerer;
    std::unique_ptr<ViewerSpreedSheetWindow> m_window;
    QTableView* m_table = nullptr;
    QComboBox* m_combo = nullptr;
    QPushButton* m_areaPick = nullptr;
};

TEST_F(ViewerSpreedSheetWindowTest, StartsEmptyWithTheNineQuantitiesAndTheFourteenGroups)
{
    EXPECT_EQ(m_table->model()->columnCount(), 0);
    EXPECT_EQ(m_table->model()->rowCount(), 0);
    EXPECT_EQ(Fields(), QStringList({"", "", "", ""}));
    QStringList items;
    for (int i = 0; i < m_combo->count(); ++i) {
        items << m_combo->itemText(i);
    }
    EXPECT_EQ(items, QStringList({"X(m)", "Y(m)", "Z(m)", "Ori X(0.001m)", "Ori Y(0.001m)",
                                  "Ori Z(0.001m)", "Ori Radius(0.001m)", "Ori Theta(0.01deg)",
                                  "Ori Phi(0.01deg)"}));
    QStringList groups;
    for (QAction* a : Child<QPushButton>("pushButton_header_enable")->menu()->actions()) {
        // A trailing "+" marks checked groups; the four checked ones give the six default columns.
        groups << a->text() + (a->isChecked() ? "+" : "");
    }
    EXPECT_EQ(groups, QStringList({"Point Index+", "Version", "Slot Id", "Lidar Index", "Rsvd",
                                   "Error code", "Timestamp Type", "Data Type", "Timestamp",
                                   "Reflectivity+", "Tag+", "Pos+", "Ori XYZ", "Ori r_theta_phi"}));
    QStringList saves;
    for (QAction* a : Child<QPushButton>("pushButton_save_as")->menu()->actions()) {
        saves << a->text();
    }
    EXPECT_EQ(saves, QStringList({".las File", ".csv File"}));
    // The window's preferred size.
    EXPECT_EQ(m_window->sizeHint(), QSize(450, 300));
}

TEST_F(ViewerSpreedSheetWindowTest, AFinishedPickListsThePointsAndShowsTheirStatistics)
{
    // Area picking is switched on first, so the test can see the finished pick switch it off.
    m_areaPick->click();
    ASSERT_TRUE(m_areaPick->isChecked());
    QSignalSpy cursor(m_window.get(), &ViewerSpreedSheetWindow::MsgChangeVtkCursorMode);
    PickOneTwoThree();
    EXPECT_FALSE(m_areaPick->isChecked());
    ASSERT_GE(cursor.count(), 1);
    // The first cursor-mode signal carries 0, leaving the picking mode that the click entered.
    EXPECT_EQ(cursor.at(0).at(0).toInt(), 0);

    EXPECT_EQ(Headers(), QStringList({"Idx", "Reflectivity", "Tag", "X", "Y", "Z"}));
    ASSERT_EQ(m_table->model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(m_table->model()->headerData(row, Qt::Vertical).toInt(), row);
        EXPECT_EQ(m_table->model()->index(row, 0).data().toInt(), row);
    }
    // Quantities 1, 2, 3 give mean 2, population deviation sqrt(2/3) ≈ 0.816497, max 3 and min 1.
    // Combo index 1 is Y(m), whose 1, 2, 30 give mean 11 and sqrt(542/3) ≈ 13.4412.
    EXPECT_EQ(Fields(), QStringList({"2", "0.816497", "3", "1"}));
    m_combo->setCurrentIndex(1);
    EXPECT_EQ(Fields(), QStringList({"11", "13.4412", "30", "1"}));
}

TEST_F(ViewerSpreedSheetWindowTest, ColumnGroupsAddAndRemoveTheirFieldsTogether)
{
    PickOneTwoThree();
    // Pos removes X, Y and Z together.
    GroupAction("Pos")->trigger();
    EXPECT_EQ(Headers(), QStringList({"Idx", "Reflectivity", "Tag"}));
    GroupAction("Ori r_theta_phi")->trigger();
    GroupAction("Version")->trigger();
    // New fields take their group's place rather than going to the end: Ver follows Idx, and the
    // orientation fields follow Tag.
    EXPECT_EQ(Headers(),
              QStringList({"Idx", "Ver", "Reflectivity", "Tag", "OriR", "OriTheta", "OriPhi"}));
    for (int c = 0; c < m_table->model()->columnCount(); ++c) {
        // Each column is at least 60 pixels wide after the groups change.
        EXPECT_GE(m_table->columnWidth(c), 60);
    }
}

TEST_F(ViewerSpreedSheetWindowTest, HeaderClicksSortByOrderedColumnsOnly)
{
    std::vector<PclPointDetail> records;
    for (const double v : {2, 3, 1}) {
        records.push_back(RecordOfValue(v));
        // Tags 8, 7, 9 would order the rows differently from X, so an unchanged order after
        // clicking Tag shows that Tag does not sort.
        records.back().tag = static_cast<uint8_t>(10 - v);
    }
    PickAll(records);
    // The window must be shown and exposed, so header sections have real positions for the clicks.
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), kWaitMs));
    auto indexColumn = [&] {
        QList<int> order;
        for (int row = 0; row < m_table->model()->rowCount(); ++row) {
            order << m_table->model()->index(row, 0).data().toInt();
        }
        return order;
    };
    ClickHeader(2);  // Tag
    EXPECT_EQ(indexColumn(), QList<int>({0, 1, 2}));
    ClickHeader(3);  // X
    // X values 2, 3, 1: the first click sorts ascending to 2, 0, 1; the second reverses to 1, 0,
    // 2.
    EXPECT_EQ(indexColumn(), QList<int>({2, 0, 1}));
    ClickHeader(3);
    EXPECT_EQ(indexColumn(), QList<int>({1, 0, 2}));
}

TEST_F(ViewerSpreedSheetWindowTest, ClearingKeepsTheStatisticsOfTheLastPick)
{
    PickOneTwoThree();
    QSignalSpy cleared(m_window.get(), &ViewerSpreedSheetWindow::DataClear);
    // The clear button empties the table and the fields and emits DataClear once.
    Child<QPushButton>("pushButton_clear_data")->click();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(m_table->model()->rowCount(), 0);
    EXPECT_EQ(m_table->model()->columnCount(), 0);
    EXPECT_EQ(Fields(), QStringList({"", "", "", ""}));
    // The combo change redisplays statistics from the last pick even though the table is empty.
    m_combo->setCurrentIndex(1);
    EXPECT_EQ(Fields(), QStringList({"11", "13.4412", "30", "1"}));
}

TEST_F(ViewerSpreedSheetWindowTest, TheAreaButtonAsksForPickingAndClearDataAsksAgain)
{
    QSignalSpy cursor(m_window.get(), &ViewerSpreedSheetWindow::MsgChangeVtkCursorMode);
    QSignalSpy cleared(m_window.get(), &ViewerSpreedSheetWindow::DataClear);
    // Three clicks toggle the button on, off, on, and each emits cursor mode 1, 0, 1.
    m_areaPick->click();
    m_areaPick->click();
    m_areaPick->click();
    // ClearData while picking is on asks for mode 1 again and leaves the button checked.
    m_window->ClearData();
    ASSERT_EQ(cursor.count(), 4);
    EXPECT_EQ(cursor.at(0).at(0).toInt(), 1);
    EXPECT_EQ(cursor.at(1).at(0).toInt(), 0);
    EXPECT_EQ(cursor.at(2).at(0).toInt(), 1);
    EXPECT_EQ(cursor.at(3).at(0).toInt(), 1) << "a selection in progress is asked for again";
    EXPECT_TRUE(m_areaPick->isChecked());
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(m_answerer.messages.empty());
}

TEST_F(ViewerSpreedSheetWindowTest, AreaPickingIsRefusedWhileSamplingOrCalibrating)
{
    ComputePclModule live(nullptr, nullptr);
    // The lambda holds its own copy of the pointer, so the loop can change what the sampling query
    // returns.
    auto devicesSample = std::make_shared<bool>(false);
    m_module->SetSamplingQuery([devicesSample] { return *devicesSample; });
    struct Case {
        const char* why;
        int mode;
        bool sampling;
        bool calibrating;
        const char* refusal;  // null: picking is asked for
    };
    // When both hold, the sampling refusal is shown. Only live mode refuses; recorded file and LAS
    // modes allow picking with both set.
    const Case cases[] = {
        {"live points while sampling and calibrating", PclPlayMode::kLive, true, true,
         "Please stop sample first!"},
        {"live points while sampling", PclPlayMode::kLive, true, false,
         "Please stop sample first!"},
        {"live points while calibrating", PclPlayMode::kLive, false, true,
         "Please stop extrinsic calibrating first!"},
        {"live points", PclPlayMode::kLive, false, false, nullptr},
        {"a recorded file that does not play", PclPlayMode::kRecordedFile, true, true, nullptr},
        {"loaded points", PclPlayMode::kLasFile, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_core->SetPlayMode(c.mode);
        *devicesSample = c.sampling;
        live.SetCalibrating(c.calibrating);
        m_answerer.messages.clear();
        QSignalSpy cursor(m_window.get(), &ViewerSpreedSheetWindow::MsgChangeVtkCursorMode);
        // Switching picking off first makes every case's click a switch-on.
        if (m_areaPick->isChecked()) {
            m_areaPick->click();
        }
        // Drops the mode-0 signal from that switch-off, so only the click under test is counted.
        cursor.clear();
        m_areaPick->click();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(m_areaPick->isChecked());
            ASSERT_EQ(cursor.count(), 1);
            EXPECT_EQ(cursor.at(0).at(0).toInt(), 1);
            EXPECT_TRUE(m_answerer.messages.empty());
            continue;
        }
        // A refused click leaves the button unchecked, changes no cursor and shows exactly one
        // warning with only a Yes button.
        EXPECT_FALSE(m_areaPick->isChecked());
        EXPECT_EQ(cursor.count(), 0);
        ASSERT_EQ(m_answerer.messages.size(), 1u);
        EXPECT_EQ(m_answerer.messages[0].icon, QMessageBox::Warning);
        EXPECT_EQ(m_answerer.messages[0].title, "Warning");
        EXPECT_EQ(m_answerer.messages[0].text, c.refusal);
        EXPECT_EQ(m_answerer.messages[0].buttons, QMessageBox::Yes);
    }
}

TEST_F(ViewerSpreedSheetWindowTest, SavingHandsThePickedPointsToTheRecorder)
{
    struct Case {
        const char* why;
        bool csv;
        bool picked;
        const char* chosen;
        int saverResult;  // 0: the recorder's own answer
        const char* savedAs;
        QMessageBox::Icon icon;
        const char* title;
        const char* text;
    };
    // ".csv" is added unless the name already ends in lowercase ".csv". An empty chosen name acts
    // as a cancelled dialog: nothing is saved and nothing is shown. A saverResult of -1 forces the
    // recorder to fail, and 1 forces success.
    const Case cases[] = {
        {"csv: the recorder refuses", true, true, "/tmp/points", -1, "/tmp/points.csv",
         QMessageBox::Critical, "Error!", "Open file failed!"},
        {"csv: capitals are not the ending", true, true, "/tmp/p.CSV", 1, "/tmp/p.CSV.csv",
         QMessageBox::Information, "Notice!", "Save data successfully!"},
        {"csv: no points picked", true, false, "/tmp/p.csv", 1, nullptr, QMessageBox::Critical,
         "Error!", "No data to save!"},
        {"las: the recorder refuses", false, true, "/tmp/p.las", -1, "/tmp/p.las",
         QMessageBox::Critical, "Error!", "Failed to save data!"},
        {"las: written", false, true, "/tmp/p", 1, "/tmp/p.las", QMessageBox::Information,
         "Notice!", "Save data successfully!"},
        {"las: the dialog was cancelled", false, true, "", 1, nullptr, QMessageBox::NoIcon, nullptr,
         nullptr},
    };
    std::vector<PclPointDetail> records;
    for (const double v : {4, 5}) {
        records.push_back(RecordOfValue(v));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Clearing before each case leaves the no-points case with nothing picked and gives the
        // others a fresh pick.
        m_window->ClearData();
        if (c.picked) {
            PickAll(records);
        }
        m_answerer.messages.clear();
        m_answerer.fileRequests.clear();
        m_answerer.fileDefault = QString::fromLatin1(c.chosen);
        m_saver.csvSaves.clear();
        m_saver.lasSaves.clear();
        m_saver.result = c.saverResult;

        QAction* action =
            Child<QPushButton>("pushButton_save_as")->menu()->actions().at(c.csv ? 1 : 0);
        action->trigger();

        ASSERT_EQ(m_answerer.fileRequests.size(), 1u);
        EXPECT_EQ(m_answerer.fileRequests[0].kind, PromptFileKind::Save);
        EXPECT_EQ(m_answerer.fileRequests[0].caption, "Save File");
        EXPECT_EQ(m_answerer.fileRequests[0].filter, c.csv ? "*.csv" : "*.las");
        const auto& saves = c.csv ? m_saver.csvSaves : m_saver.lasSaves;
        if (c.savedAs != nullptr) {
            // The recorder reports the path the window gave it, with the extension added where
            // needed.
            EXPECT_EQ(c.csv ? m_saver.GetCsvFileName() : m_saver.GetLasFileName(), c.savedAs);
            ASSERT_EQ(saves.size(), 1u);
            ASSERT_EQ(saves[0].size(), 2u);
            // The second record was built from 5, and its index is its position in the pick, 1.
            EXPECT_EQ(saves[0][1].x, 5.0f);
            EXPECT_EQ(saves[0][1].index, 1u);
        } else {
            EXPECT_TRUE(saves.empty());
        }
        // A null text means no message box at all, as with a cancelled dialog.
        if (c.text == nullptr) {
            EXPECT_TRUE(m_answerer.messages.empty());
            continue;
        }
        ASSERT_EQ(m_answerer.messages.size(), 1u);
        EXPECT_EQ(m_answerer.messages[0].icon, c.icon);
        EXPECT_EQ(m_answerer.messages[0].title, c.title);
        EXPECT_EQ(m_answerer.messages[0].text, c.text);
        EXPECT_EQ(m_answerer.messages[0].buttons, QMessageBox::Yes);
    }
}

}  // namespace
}  // namespace quend::test
