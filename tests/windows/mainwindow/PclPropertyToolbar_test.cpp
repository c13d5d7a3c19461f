/*
 * Checks the property toolbar's colour-coding and point-size combos through the signals they emit,
 * using the main window fixture's core and message answerer. Spies record MsgColorBarChanged and
 * MsgPointSizeChanged, and Last reads the newest emission so each step compares one argument list.
 */
#include "windows/mainwindow/PclPropertyToolbar.h"

#include <QAction>
#include <QComboBox>
#include <QSignalSpy>

#include "ViewerMainwindow_fixture.h"

namespace {

using mainwindow_test::ViewerMainwindowTest;

QComboBox* Combo(PclPropertyToolbar& bar, const char* name)
{
    auto* combo = bar.findChild<QComboBox*>(QLatin1String(name));
    EXPECT_NE(combo, nullptr) << name;
    return combo;
}

// Returns an empty list when the spy has heard nothing, so a missing emission shows up as a
// mismatch.
QList<QVariant> Last(const QSignalSpy& spy)
{
    return spy.isEmpty() ? QList<QVariant>() : spy.last();
}

TEST_F(ViewerMainwindowTest, PropertyToolBarLegendFollowsCodingAndButton)
{
    PclPropertyToolbar bar;
    QSignalSpy legend(&bar, &PclPropertyToolbar::MsgColorBarChanged);
    QSignalSpy pointSize(&bar, &PclPropertyToolbar::MsgPointSizeChanged);
    QComboBox* coding = Combo(bar, "comboBox_color_coding");
    auto* colorBar = bar.findChild<QAction*>(QStringLiteral("actionColor_Bar"));
    ASSERT_TRUE(coding && colorBar);
    EXPECT_EQ(coding->currentText(), QStringLiteral("Reflectivity"));
    EXPECT_EQ(Combo(bar, "comboBox_point_size")->currentText(), QStringLiteral("1px"));
    EXPECT_TRUE(legend.isEmpty()) << "building emits nothing";

    // A coding without a legend hides it and disables the button; the shown flag stays, so the
    // next coding with a legend shows it at once.
    coding->setCurrentIndex(0);
    // The legend signal carries a coding index and a shown flag. Index 0 has no legend, so the
    // button is disabled while the flag stays true.
    EXPECT_EQ(Last(legend), (QList<QVariant>{0, true}));
    EXPECT_FALSE(colorBar->isEnabled());
    coding->setCurrentIndex(3);
    EXPECT_EQ(Last(legend), (QList<QVariant>{3, true}));
    EXPECT_TRUE(colorBar->isEnabled());

    // Triggering the button at coding 4 hides the legend, which is sent as index 0 with false.
    coding->setCurrentIndex(4);
    colorBar->trigger();
    EXPECT_EQ(Last(legend), (QList<QVariant>{0, false}));
    coding->setCurrentIndex(1);
    EXPECT_EQ(Last(legend), (QList<QVariant>{1, false})) << "a hidden legend stays hidden";
    coding->setCurrentIndex(4);
    colorBar->trigger();
    EXPECT_EQ(Last(legend), (QList<QVariant>{4, true}));

    Combo(bar, "comboBox_point_size")->setCurrentIndex(4);
    // Point-size index 4 emits a size of 5.
    EXPECT_EQ(Last(pointSize), (QList<QVariant>{5}));
    EXPECT_TRUE(m_answerer.messages.empty());
    bar.grab().save(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR "/property_toolbar.png"));
}

// Choosing LiDAR ID warns only in CSV and LAS modes; in every mode the choice is kept and the
// colour bar button is disabled.
TEST_F(ViewerMainwindowTest, SensorIdCodingWarnsOnlyForLoadedPoints)
{
    struct Case {
        int playMode;
        bool warns;
    };
    for (const Case& c : {Case{PclPlayMode::kNothing, false}, Case{PclPlayMode::kLive, false},
                          Case{PclPlayMode::kRecordedFile, false},
                          Case{PclPlayMode::kCsvFile, true}, Case{PclPlayMode::kLasFile, true}}) {
        SCOPED_TRACE(c.playMode);
        // The mode is set before a fresh toolbar is built in each iteration.
        m_core->SetPlayMode(c.playMode);
        m_answerer.messages.clear();
        PclPropertyToolbar bar;
        QComboBox* coding = Combo(bar, "comboBox_color_coding");
        coding->setCurrentIndex(2);
        EXPECT_EQ(coding->currentText(), QStringLiteral("LiDAR ID")) << "the choice stays";
        EXPECT_FALSE(bar.findChild<QAction*>(QStringLiteral("actionColor_Bar"))->isEnabled());
        ASSERT_EQ(m_answerer.messages.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(m_answerer.messages[0].title, QStringLiteral("Warning!"));
            EXPECT_EQ(m_answerer.messages[0].text,
                      QStringLiteral("The color coding mode based on lidar id is not applicable "
                                     "for .csv file or .las file!"));
        }
    }
}

}  // namespace
