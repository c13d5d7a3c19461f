/*
 * Checks the grid property dialog against the stored grid settings. It covers the values the
 * dialog shows when it opens, that nothing is written until OK is pressed, which hand-edited
 * values survive an Apply and which fall back, the colour chooser and RGB check through
 * PromptSeam, and the redraw through the main window. Each test reads and writes the ViewerConfig
 * singleton directly, builds a dialog and clicks its buttons by object name. Click handlers run
 * synchronously, so the settings can be read right after a press.
 */
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "windows/mainwindow/BackGridPropertyDialog.h"
#include "ViewerMainwindow_fixture.h"
#include "pointcloud/view/view_widget.h"

namespace {

using mainwindow_test::ViewerMainwindowTest;

// The ten grid keys in the same order as the expected array of the first test, which indexes both
// together.
const char* const kKeys[] = {"grid_type",
                             "circle_max_radius",
                             "circle_grid_division_cnt_100",
                             "circle_grid_division_cnt_100_200",
                             "circle_grid_division_cnt_200_500",
                             "rec_range",
                             "rec_size",
                             "grid_r",
                             "grid_g",
                             "grid_b"};

// findChild searches every descendant by object name. A missing widget is reported by name through
// a non-fatal expectation, and null is returned.
template <typename T>
T* Child(const QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class GridDialogTest : public ViewerMainwindowTest {
protected:
    // The dialog and these checks share one settings object, so a value the dialog writes is
    // visible here at once.
    ViewerConfig& Config() { return *ViewerConfig::GetInstance(); }
    // GetGrid returns 1 only when the key is stored. Otherwise the expectation fails with the
    // key's name, and the empty variant's toInt gives 0.
    int Stored(const char* key)
    {
        QVariant value;
        EXPECT_EQ(Config().GetGrid(QLatin1String(key), value), 1) << key;
        return value.toInt();
    }
    // click() runs the button's slot before returning, so its writes are already in the settings.
    void Press(const QObject& dialog, const char* button)
    {
        Child<QPushButton>(dialog, button)->click();
    }
};

// Expects no stored grid before the dialog opens, so every combo and colour field shows its
// default, and one OK writes all ten keys.
TEST_F(GridDialogTest, ApplyWithoutStoredGridWritesTheTenDefaults)
{
    BackGridPropertyDialog dialog;
    QSignalSpy repaint(&dialog, &BackGridPropertyDialog::MsgUpdateVtkWidget);
    EXPECT_EQ(Child<QComboBox>(dialog, "comboBox_grid_type")->currentText(), "Circle");
    EXPECT_EQ(Child<QComboBox>(dialog, "comboBox_circle_max_radius")->currentText(), "300m");
    EXPECT_EQ(Child<QComboBox>(dialog, "comboBox_circle_100_step")->currentText(), "10m");
    EXPECT_EQ(Child<QComboBox>(dialog, "comboBox_circle_100_200_step")->currentText(), "50m");
    EXPECT_EQ(Child<QComboBox>(dialog, "comboBox_circle_200_500_step")->currentText(), "100m");
    EXPECT_EQ(Child<QComboBox>(dialog, "comboBox_grid_range")->currentText(),
              QString::fromUtf8("±300m"));
    EXPECT_EQ(Child<QComboBox>(dialog, "comboBox_grid_size")->currentText(),
              QString::fromUtf8("10m×10m"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "lineEdit_coordinate_color_g")->text(), "77");

    Press(dialog, "pushButton_ok");
    // Division counts are band width over step: 100 m / 10 m = 10, 100 m / 50 m = 2, and the 200
    // to 500 band gives 300 m / 100 m = 3.
    const int expected[] = {0, 300, 10, 2, 3, 300, 10, 77, 77, 77};
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        EXPECT_EQ(Stored(kKeys[i]), expected[i]) << kKeys[i];
    }
    // One Apply emits exactly one repaint request.
    EXPECT_EQ(repaint.count(), 1);
}

TEST_F(GridDialogTest, ChoicesReachTheSettingsOnlyOnApply)
{
    // A stored count of 12 over the 300 m band shows as a 25 m step (300 / 12).
    Config().SetGrid(QStringLiteral("circle_grid_division_cnt_200_500"), 12);
    Config().SetGrid(QStringLiteral("grid_type"), 1);
    BackGridPropertyDialog dialog;
    // Shown so that isVisible reflects the group boxes, which would otherwise read as hidden.
    dialog.show();
    auto* band = Child<QComboBox>(dialog, "comboBox_circle_200_500_step");
    EXPECT_EQ(band->currentText(), "25m");
    EXPECT_EQ(Child<QComboBox>(dialog, "comboBox_grid_type")->currentText(), "Rectangle");
    EXPECT_FALSE(Child<QGroupBox>(dialog, "groupBox_circle_property")->isVisible());
    EXPECT_TRUE(Child<QGroupBox>(dialog, "groupBox_rec_property")->isVisible());

    // 300 m / 20 m gives the count of 15 that OK later writes.
    band->setCurrentIndex(1);  // "20m"
    Child<QComboBox>(dialog, "comboBox_grid_size")->setCurrentIndex(2);
    Child<QComboBox>(dialog, "comboBox_grid_type")->setCurrentIndex(2);
    EXPECT_TRUE(Child<QGroupBox>(dialog, "groupBox_circle_property")->isVisible());
    Child<QLineEdit>(dialog, "lineEdit_coordinate_color_r")->clear();
    // Changing combos and line edits writes nothing by itself.
    EXPECT_EQ(Stored("circle_grid_division_cnt_200_500"), 12);

    // Cancel only hides the dialog. The OK pressed afterwards still applies the edits kept in its
    // widgets.
    Press(dialog, "pushButton_cancel");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Stored("circle_grid_division_cnt_200_500"), 12);
    Press(dialog, "pushButton_ok");
    EXPECT_EQ(Stored("circle_grid_division_cnt_200_500"), 15);
    EXPECT_EQ(Stored("rec_size"), 50);
    EXPECT_EQ(Stored("grid_type"), 2);
    EXPECT_EQ(Stored("grid_r"), 0);  // an empty line edit counts as 0
    // An emptied colour field raises no warning.
    EXPECT_TRUE(m_answerer.messages.empty());
}

// A hand-edited settings file: a value the dialog does not offer stays in force; only one that
// would stall or break the grid (a 0 m step, no radius, a 10 km+ grid, a colour Apply refuses, no
// number) falls back to the default.
TEST_F(GridDialogTest, StoredValuesStayUnlessTheyWouldBreakTheGrid)
{
    // stored is a QVariant, so cases can hold text as well as numbers.
    struct Case {
        const char* key;
        QVariant stored;
        int expected;
    };
    const Case cases[] = {
        {"grid_type", 7, 7},
        {"grid_type", -1, -1},
        {"grid_type", QStringLiteral("rings"), 0},
        {"circle_max_radius", 350, 350},
        {"circle_max_radius", 10000, 10000},
        {"circle_max_radius", 10001, 300},
        {"circle_max_radius", 0, 300},
        {"circle_max_radius", -100, 300},
        {"circle_grid_division_cnt_100", 3, 3},
        {"circle_grid_division_cnt_100", 0, 10},
        {"circle_grid_division_cnt_100", 101, 10},  // a 0 m step
        {"circle_grid_division_cnt_100_200", 100, 100},
        {"circle_grid_division_cnt_100_200", -2, 2},
        {"circle_grid_division_cnt_200_500", 300, 300},
        {"circle_grid_division_cnt_200_500", 301, 3},
        {"circle_grid_division_cnt_200_500", 0, 3},
        {"rec_range", 1000, 1000},
        {"rec_range", 100000, 300},
        {"rec_size", 25, 25},
        {"rec_size", 0, 10},
        {"rec_size", QStringLiteral("ten"), 10},
        {"rec_size", QStringLiteral(" 20 "), 20},
        {"grid_r", 256, 77},
        {"grid_g", -1, 77},
        {"grid_b", QStringLiteral("blue"), 77},
        {"grid_b", 0, 0},
    };
    // For each case the key is written, a fresh dialog reads it, and OK stores what Apply keeps.
    // For example, a count of 301 over the 300 m band gives a 0 m step and falls back to 3, while
    // 300 (a 1 m step) stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored.toString().toStdString());
        Config().SetGrid(QLatin1String(c.key), c.stored);
        BackGridPropertyDialog dialog;
        Press(dialog, "pushButton_ok");
        EXPECT_EQ(Stored(c.key), c.expected);
        EXPECT_TRUE(m_answerer.messages.empty());
        // Leaves the key at the value Apply produced, so the dialogs of later cases read only
        // accepted values.
        Config().SetGrid(QLatin1String(c.key), c.expected);
    }
}

TEST_F(GridDialogTest, RadiusNotOfferedStaysUntilTheOperatorChoosesOne)
{
    // 350 m is not among the radius choices, and grid type 5 is not among the types.
    Config().SetGrid(QStringLiteral("circle_max_radius"), 350);
    Config().SetGrid(QStringLiteral("grid_type"), 5);
    BackGridPropertyDialog dialog;
    dialog.show();
    auto* radius = Child<QComboBox>(dialog, "comboBox_circle_max_radius");
    // The combos show a fallback (100m, Circle), but the stored 350 and 5 survive each OK until a
    // choice is actually made.
    EXPECT_EQ(radius->currentText(), "100m");
    EXPECT_EQ(Child<QComboBox>(dialog, "comboBox_grid_type")->currentText(), "Circle");
    EXPECT_TRUE(Child<QGroupBox>(dialog, "groupBox_circle_property")->isVisible());
    EXPECT_FALSE(Child<QGroupBox>(dialog, "groupBox_rec_property")->isVisible());
    Press(dialog, "pushButton_ok");
    EXPECT_EQ(Stored("circle_max_radius"), 350);
    EXPECT_EQ(Stored("grid_type"), 5);
    Press(dialog, "pushButton_ok");
    EXPECT_EQ(Stored("circle_max_radius"), 350);

    // Choosing a radius is what replaces the stored value.
    radius->setCurrentIndex(1);  // "200m"
    Press(dialog, "pushButton_ok");
    EXPECT_EQ(Stored("circle_max_radius"), 200);
}

TEST_F(GridDialogTest, ColourChooserAndOutOfRangeColour)
{
    // A local answerer records the colour chooser's initial colours and any message boxes, apart
    // from the fixture's answerer.
    mainwindow_test::ScriptedAnswerer answerer;
    PromptSeam::SetAnswerer(&answerer);
    BackGridPropertyDialog dialog;
    auto* red = Child<QLineEdit>(dialog, "lineEdit_coordinate_color_r");
    red->setText(QStringLiteral("12"));
    Press(dialog, "pushButton_grid_color");  // cancelled
    ASSERT_EQ(answerer.colorInitials.size(), 1u);
    // The chooser starts from the three line edits: the typed red 12 with the default 77 for green
    // and blue.
    EXPECT_EQ(answerer.colorInitials.back(), QColor(12, 77, 77));
    EXPECT_EQ(red->text(), "12");
    // With a valid colorDefault the chooser returns that colour, and the fields take its
    // components.
    answerer.colorDefault = QColor(200, 100, 50);
    Press(dialog, "pushButton_grid_color");
    EXPECT_EQ(red->text(), "200");
    EXPECT_EQ(Child<QLineEdit>(dialog, "lineEdit_coordinate_color_b")->text(), "50");

    // The validator keeps typed text in range; a value set from code still meets the check.
    red->setText(QStringLiteral("300"));
    // setText bypasses the validator, so OK meets the RGB check. It shows one warning and writes
    // no grid_r.
    Press(dialog, "pushButton_ok");
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].title, "Error!");
    EXPECT_EQ(answerer.messages[0].text, "Invalid RGB value!");
    EXPECT_EQ(answerer.messages[0].icon, QMessageBox::Warning);
    QVariant none;
    EXPECT_NE(Config().GetGrid(QStringLiteral("grid_r"), none), 1);
    // Hands PromptSeam back the fixture's answerer, since the local one is destroyed when the test
    // returns.
    PromptSeam::SetAnswerer(&m_answerer);
}

// Counts pixels within 39 per channel of colour, so blended edges still count. For example, (230,
// 20, 240) matches magenta because 25, 20 and 15 are all below 40.
int CountPixels(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - colour.red()) < 40 &&
                qAbs(pixel.green() - colour.green()) < 40 &&
                qAbs(pixel.blue() - colour.blue()) < 40) {
                ++count;
            }
        }
    }
    return count;
}

// The main window's grid command: the dialog is modal from its first opening, Apply redraws the
// rings in the chosen colour, and an Apply after the window closed reaches no view.
TEST_F(GridDialogTest, ApplyRedrawsTheRingsInTheMainWindow)
{
    // A real main window, sized and exposed, so the view has a framebuffer to grab.
    auto window = std::make_unique<ViewerMainwindow>();
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* view = window->findChild<ViewWidget*>(QStringLiteral("vtk_widget"));
    Child<QAction>(*window, "actionTop_view")->trigger();
    // A colour nothing else on the view has (the orientation marker has red, green and blue).
    const QColor ringColour(255, 0, 255);
    // Before Apply, the default grey rings leave almost no magenta on the view.
    EXPECT_LT(CountPixels(view->grabFramebuffer(), ringColour), 20);

    Child<QAction>(*window, "actionGrid_Property")->trigger();
    // The grid command creates the dialog as a top-level widget, found by its object name. The
    // last match is kept.
    QWidget* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("back_grid_property_dialog")) {
            dialog = widget;
        }
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->windowTitle(), "Grid Property");
    Child<QComboBox>(*dialog, "comboBox_circle_max_radius")->setCurrentIndex(0);  // 100 m
    Child<QLineEdit>(*dialog, "lineEdit_coordinate_color_r")->setText(QStringLiteral("255"));
    Child<QLineEdit>(*dialog, "lineEdit_coordinate_color_g")->setText(QStringLiteral("0"));
    Child<QLineEdit>(*dialog, "lineEdit_coordinate_color_b")->setText(QStringLiteral("255"));
    Press(*dialog, "pushButton_ok");
    // OK applies without closing the dialog.
    EXPECT_TRUE(dialog->isVisible());
    // The view is switched to the top view again before the grab, as it was for the baseline.
    Child<QAction>(*window, "actionTop_view")->trigger();
    const QImage rings = view->grabFramebuffer();
    // The grab is saved so the drawn rings can be inspected.
    EXPECT_TRUE(rings.save(QDir(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR))
                               .filePath(QStringLiteral("grid_rings.png"))));
    EXPECT_GT(CountPixels(rings, ringColour), 200);
    EXPECT_EQ(Stored("grid_r"), 255);
    EXPECT_EQ(Stored("circle_max_radius"), 100);

    window->close();
    // Closing the main window hides the dialog.
    EXPECT_FALSE(dialog->isVisible());
    Press(*dialog, "pushButton_ok");  // the view is gone: only the settings are written
    EXPECT_EQ(Stored("grid_r"), 255);
    window.reset();
}

}  // namespace
