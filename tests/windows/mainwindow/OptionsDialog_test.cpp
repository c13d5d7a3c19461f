/*
 * Checks the options dialog. It covers the noise filter mask built from a checkbox and two combos,
 * the first-start record folder and the nine device colours, and the round trip of the record path
 * and colours through the INI settings file. It also covers the checks run before a colour bar
 * rescale and switching pages from the list. The fixture supplies a temporary root folder, a
 * builder holding the config and the saver, and a scripted answerer that stands in for file
 * choosers, colour choosers and message boxes.
 */
#include "windows/mainwindow/OptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>

#include "ViewerMainwindow_fixture.h"
#include "core/lidar_id_colors.h"

namespace {

using mainwindow_test::ViewerMainwindowTest;

// Finds a descendant by object name. A missing one is reported by name, and null is returned.
template <typename T>
T* Child(const QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// The process's current folder for the life of one test.
class CurrentFolder {
public:
    // Saves the current path before switching, so the destructor can restore it even when an
    // ASSERT leaves the test early.
    explicit CurrentFolder(const QString& folder) : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

// With the box ticked, the mask is the fake-point index plus four times the atmospheric index. For
// example, atmospheric 1 and fake 2 give 4 + 2 = 6, and 2 and 3 give 8 + 3 = 11.
TEST_F(ViewerMainwindowTest, NoiseFilterMaskFromTheTwoCombos)
{
    OptionsDialog dialog;
    auto* enable = Child<QCheckBox>(dialog, "checkBox_enable_noise_filter");
    auto* atmospheric = Child<QComboBox>(dialog, "comboBox_point_type_filter");
    auto* fake = Child<QComboBox>(dialog, "comboBox_point_pos_filter");
    EXPECT_TRUE(enable->isChecked());
    EXPECT_EQ(dialog.NoiseFilterMask(), 0);
    struct Case {
        const char* why;
        int atmospheric;
        int fake;
        int want;
    };
    const Case cases[] = {
        {"fake medium, atmospheric weak", 1, 2, 6},
        {"fake strong only", 0, 3, 3},
        {"atmospheric strong only", 2, 0, 8},
        {"both strongest", 2, 3, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        atmospheric->setCurrentIndex(c.atmospheric);
        fake->setCurrentIndex(c.fake);
        EXPECT_EQ(dialog.NoiseFilterMask(), c.want);
    }
    // Unticking greys the combos out and means 0; ticking again brings their mask back.
    enable->click();
    EXPECT_EQ(dialog.NoiseFilterMask(), 0);
    EXPECT_FALSE(atmospheric->isEnabled() || fake->isEnabled());
    EXPECT_EQ(fake->currentIndex(), 3);
    enable->click();
    EXPECT_EQ(dialog.NoiseFilterMask(), 11);
    EXPECT_TRUE(atmospheric->isEnabled() && fake->isEnabled());
}

TEST_F(ViewerMainwindowTest, FirstStartMakesTheDefaultRecordFolderAndStoresNineColours)
{
    // The default record folder is relative, so the current folder is set to the temporary root to
    // keep it inside.
    CurrentFolder cwd(m_root.path());
    OptionsDialog dialog;
    const QString folder = m_root.filePath(QStringLiteral("data/record files"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "lineEdit_record_file_path")->text(), folder);
    EXPECT_TRUE(Child<QLineEdit>(dialog, "lineEdit_record_file_path")->isReadOnly());
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(m_builder.Saver()->GetRecordDirectory(), folder);
    QVariant stored;
    // GetPath returns -1 for a missing key. The default folder is used and created but not saved
    // as a setting.
    EXPECT_EQ(m_builder.Config()->GetPath(QStringLiteral("record_file_path"), stored), -1)
        << "the default is not stored";
    const std::vector<RgbColor> colors = m_builder.Config()->GetLidarIdColors();
    ASSERT_EQ(colors.size(), 9u);
    for (size_t n = 0; n < colors.size(); ++n) {
        EXPECT_EQ(colors[n], kDefaultLidarIdColors[n]) << n;
    }
}

// Every option that is stored goes through the settings file and comes back.
TEST_F(ViewerMainwindowTest, OptionsRoundTripThroughTheSettingsFile)
{
    // Four stored colours: the rest are completed with the defaults.
    m_builder.Config()->SetLidarIdColors({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}});
    // The chosen folder has to exist before the scripted file chooser returns it.
    const QString chosen = m_root.filePath(QStringLiteral("records"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    {
        // The dialog lives in its own block, so it is destroyed before the settings are saved and
        // read back.
        OptionsDialog dialog;
        EXPECT_EQ(m_builder.Config()->GetLidarIdColors().size(), 9u);
        // fileAnswers is consumed by the directory chooser. Its request is recorded with its
        // caption.
        m_answerer.fileAnswers = {chosen};
        Child<QPushButton>(dialog, "pushButton_change_record_file_path")->click();
        ASSERT_EQ(m_answerer.fileRequests.size(), 1u);
        EXPECT_EQ(m_answerer.fileRequests[0].caption, QStringLiteral("Choose record file path"));
        EXPECT_EQ(m_builder.Saver()->GetRecordDirectory(), chosen);

        // Index 4 is the first colour not stored, so the chooser opens on its default (255, 0,
        // 255) and returns 17, 34, 51.
        m_answerer.colorDefault = QColor(17, 34, 51);
        Child<QPushButton>(dialog, "pushButton_lidarid_color_4")->click();
        ASSERT_EQ(m_answerer.colorInitials.size(), 1u);
        EXPECT_EQ(m_answerer.colorInitials[0], QColor(255, 0, 255));
        // A cancelled chooser changes nothing.
        m_answerer.colorDefault = QColor();
        Child<QPushButton>(dialog, "pushButton_lidarid_color_5")->click();
        EXPECT_EQ(dialog.GetLidarIdColors()[5], QColor(255, 153, 0));
        auto* list = Child<QListWidget>(dialog, "listWidget");
        list->setCurrentRow(1);
        // setCurrentRow alone does not switch the page, so the click signal is emitted to show
        // page 1 in the screenshot.
        emit list->itemClicked(list->item(1));
        dialog.grab().save(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR "/options_dialog.png"));
    }
    // Save returns 1 on success.
    ASSERT_EQ(m_builder.Config()->Save(), 1);

    // The file as the next start reads it.
    QSettings file(ConfigPath(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("path/record_file_path")).toString(), chosen);
    // Entries 0 to 3 are the stored colours, entry 4 is the chosen #112233, and entries 5 to 8 are
    // defaults. The colours are compared in lower case.
    const char* const want[] = {"#010203", "#040506", "#070809", "#0a0b0c", "#112233",
                                "#ff9900", "#ffffff", "#d0e0e3", "#4a86e8"};
    for (int n = 0; n < 9; ++n) {
        EXPECT_EQ(
            file.value(QStringLiteral("lidar_id_color/priority_%1").arg(n)).toString().toLower(),
            QLatin1String(want[n]))
            << n;
    }
    // Exactly nine keys, priority_0 to priority_8, are written.
    EXPECT_FALSE(file.contains(QStringLiteral("lidar_id_color/priority_9")));
    // The next start shows the stored folder and colours.
    OptionsDialog again;
    // A new dialog reads the saved folder and colours back from the same config.
    EXPECT_EQ(Child<QLineEdit>(again, "lineEdit_record_file_path")->text(), chosen);
    EXPECT_EQ(again.GetLidarIdColors()[4], QColor(17, 34, 51));
}

// A rescale with an empty field, or with min not smaller than max (equal counts as an error),
// shows one Warning and emits nothing. An accepted one emits the bar number with both values as
// floats.
TEST_F(ViewerMainwindowTest, RescaleChecksItsFieldsBeforeAnyChange)
{
    OptionsDialog dialog;
    QSignalSpy range(&dialog, &OptionsDialog::MsgColorBarRangeChanged);
    // Bar 0 is the distance bar, bar 1 the elevation bar.
    const char* const fields[2][3] = {
        {"lineEdit_distance_color_min", "lineEdit_distance_color_max",
         "pushButton_rescale_distance_color_range"},
        {"lineEdit_height_color_min", "lineEdit_height_color_max",
         "pushButton_rescale_height_color_range"},
    };
    struct Case {
        int bar;
        const char* min;
        const char* max;
        const char* warning;  // null: accepted
    };
    const Case cases[] = {
        {0, "", "80", "Please input max and min values first!"},
        {0, "50", "50", "Min value should be smaller than max value!"},
        {0, "60", "50", "Min value should be smaller than max value!"},
        {0, "10", "80", nullptr},
        {1, "5", "", "Please input max and min values first!"},
        {1, "3", "-3", "Min value should be smaller than max value!"},
        {1, "-10", "20", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bar << " " << c.min);
        auto* min = Child<QLineEdit>(dialog, fields[c.bar][0]);
        auto* max = Child<QLineEdit>(dialog, fields[c.bar][1]);
        // The message list and the signal spy are cleared on each pass, so every case sees only
        // its own click.
        m_answerer.messages.clear();
        range.clear();
        // setText bypasses the validators, so the click's own checks are what get tested.
        min->setText(QLatin1String(c.min));
        max->setText(QLatin1String(c.max));
        Child<QPushButton>(dialog, fields[c.bar][2])->click();
        if (c.warning != nullptr) {
            ASSERT_EQ(m_answerer.messages.size(), 1u);
            EXPECT_EQ(m_answerer.messages[0].title, QStringLiteral("Warning"));
            EXPECT_EQ(m_answerer.messages[0].text, QLatin1String(c.warning));
            EXPECT_TRUE(range.isEmpty());
        } else {
            EXPECT_TRUE(m_answerer.messages.empty());
            ASSERT_EQ(range.size(), 1);
            // The spy stores the arguments as QVariants: the bar as an int and the two limits as
            // floats.
            EXPECT_EQ(range[0], (QList<QVariant>{c.bar, QString::fromLatin1(c.min).toFloat(),
                                                 QString::fromLatin1(c.max).toFloat()}));
        }
    }
    // What the validators let through.
    struct Typed {
        const char* field;
        const char* text;
        bool accepted;
    };
    const Typed typed[] = {
        {"lineEdit_distance_color_min", "999.99", true},
        {"lineEdit_distance_color_min", "12.5", true},
        {"lineEdit_distance_color_min", "1000", false},
        {"lineEdit_distance_color_min", "05", false},
        {"lineEdit_distance_color_min", "-1", false},
        {"lineEdit_distance_color_min", "1.234", false},
        {"lineEdit_height_color_min", "-99.99", true},
        {"lineEdit_height_color_min", "-0", true},
        {"lineEdit_height_color_min", "-100", false},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        auto* edit = Child<QLineEdit>(dialog, t.field);
        QString text = QLatin1String(t.text);
        int pos = 0;
        // The validator is called directly. Anything short of Acceptable (Intermediate or Invalid)
        // counts as refused. For example, distance "1000" and "05" are refused while "999.99"
        // passes.
        EXPECT_EQ(edit->validator()->validate(text, pos) == QValidator::Acceptable, t.accepted);
    }
}

// Changing the current row leaves the page at 0; only the list's itemClicked signal switches it.
TEST_F(ViewerMainwindowTest, OnlyAClickOnTheListSwitchesThePage)
{
    OptionsDialog dialog;
    auto* list = Child<QListWidget>(dialog, "listWidget");
    auto* pages = Child<QStackedWidget>(dialog, "stackedWidget");
    EXPECT_EQ(pages->currentIndex(), 0);
    list->setCurrentRow(2);
    EXPECT_EQ(pages->currentIndex(), 0);
    emit list->itemClicked(list->item(2));
    EXPECT_EQ(pages->currentIndex(), 2);
}

}  // namespace
