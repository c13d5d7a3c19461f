/*
 * Widget tests of the recorded-file UI against a real TuvPlayer in a ViewerCore that
 * TestCoreBuilder builds with a PclSaver, plus the point-file loading dialog against a
 * PointLoader. Files are built in memory by OneFrameFile, written to a temporary directory and
 * opened by Open. Open checks the version, opens, indexes and seeks to frame 0, waiting for each
 * background step. The dialogs and the device window then follow the player's and loader's
 * signals, which the tests call or emit directly to set each state. Screenshots go to the test
 * output directory.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "core/ViewerCore.h"
#include "files/PclSaver.h"
#include "files/TuvPlayer.h"
#include "files/PointLoader.h"
#include "files/ui/InitVrkFileDialog.h"
#include "files/ui/LoadPointFileDialog.h"
#include "files/ui/VrkDeviceItemWidget.h"
#include "files/ui/VrkManagerWindow.h"
#include "files/vrk_format.h"
#include "recorded_records.h"
#include "TestCoreBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Upper bound in milliseconds for each wait on indexing or recomputing.
constexpr int kWaitMs = 20000;

// Shows the widget, waits until it is exposed and saves a grab of it under the given file name.
void SaveScreenshot(QWidget& widget, const char* file)
{
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const QString path =
        QDir(QStringLiteral(QUEND_FILES_UI_TEST_OUTPUT_DIR)).filePath(QLatin1String(file));
    EXPECT_TRUE(widget.grab().save(path));
}

VrkDeviceInfo Device(const char* code, const char* hub, uint8_t index, uint8_t type = 1)
{
    VrkDeviceInfo d;
    // strncpy copies at most 15 characters, so a longer code is cut.
    std::strncpy(d.lidarCode, code, 15);
    std::strncpy(d.hubCode, hub, 15);
    d.deviceIndex = index;
    d.deviceType = type;
    return d;
}

// One frame in which every device sends one type 0 record.
Bytes OneFrameFile(const std::vector<VrkDeviceInfo>& devices)
{
    // Each device adds one 1319-byte type 0 record of 100 points, so a file of n devices holds 100
    // × n points in its only frame.
    Bytes file = EncodeVrkFileHeader(devices, 50);
    Bytes payload;
    for (const VrkDeviceInfo& d : devices) {
        const Bytes r = MakeRecord(d.deviceIndex, 0).bytes;
        payload.insert(payload.end(), r.begin(), r.end());
    }
    VrkFrameHeader h;
    // currentOffset is where the 24-byte frame header starts, and nextOffset is just past the
    // payload. For example, one device gives nextOffset = file header size + 24 + 1319.
    h.currentOffset = static_cast<int64_t>(file.size());
    h.nextOffset = h.currentOffset + 24 + static_cast<int64_t>(payload.size());
    uint8_t header[24];
    EncodeVrkFrameHeader(h, header);
    file.insert(file.end(), header, header + 24);
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

class FilesUiTest : public ::testing::Test {
protected:
    // m_builder is declared before m_core, so it is built first and m_core and m_player can take
    // what it has added. Reordering the members would hand them a builder that is not yet built.
    FilesUiTest()
        : m_core(&m_builder.Add<PclSaver>().Add<TuvPlayer>()), m_player(*m_builder.Player())
    {
    }

    // Opens and indexes the file as the main window and the play tool bar do.
    void Open(const Bytes& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("f.vrk"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        f.close();
        // CheckFileVersion must report 1 for these files before they are opened.
        ASSERT_EQ(m_player.CheckFileVersion(path), 1);
        ASSERT_TRUE(m_player.OpenFile(path));
        m_player.SetIntegralFrameCount(1);
        QSignalSpy spy(&m_player, &TuvPlayer::MsgInitFilePercent);
        m_player.InitFile();
        // A percent above 100 marks the end of indexing; it is the same value that closes the
        // reading dialog.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !spy.isEmpty() && spy.last().at(0).toInt() > 100; }, kWaitMs));
        // Seeking while paused starts a recompute, and the window points are ready only once it
        // ends.
        m_player.SeekToFrame(0, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_player.IsRecomputing(); }, kWaitMs));
    }

    static VrkDeviceItemWidget* Row(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        return qobject_cast<VrkDeviceItemWidget*>(tree->itemWidget(item, 0));
    }
    static QString TypeLabel(VrkDeviceItemWidget* row)
    {
        return row->findChild<QLabel*>(QStringLiteral("label_device_type"))->text();
    }
    static QCheckBox* Box(VrkDeviceItemWidget* row)
    {
        return row->findChild<QCheckBox*>(QStringLiteral("checkBox_is_show_pcl"));
    }

    QTemporaryDir m_dir;
    quend::test::TestCoreBuilder m_builder;
    ViewerCore m_core;
    TuvPlayer& m_player;
};

}  // namespace

// Calls the percent handler by hand. 100 keeps the dialog up and ignores close and Escape, 101
// hides it, and -1 shows the failure text with an empty bar, after which only close ends it.
TEST_F(FilesUiTest, ReadingDialogFollowsTheIndexingAndOnlyClosesWhenDoneOrFailed)
{
    Open(OneFrameFile({Device("S1", "", 0)}));
    InitVrkFileDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("label"));
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("progressBar"));

    m_player.MsgInitFilePercentHandle(100);
    EXPECT_EQ(label->text(), QStringLiteral("Reading %1...").arg(m_player.GetFileName()));
    EXPECT_EQ(bar->value(), 100);
    SaveScreenshot(dialog, "init_vrk_file_dialog.png");
    dialog.close();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible()) << "neither the close button nor Escape ends the reading";

    m_player.MsgInitFilePercentHandle(101);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(bar->value(), 100);

    dialog.show();
    m_player.MsgInitFilePercentHandle(-1);
    EXPECT_EQ(label->text(),
              QStringLiteral("Reading vrk file failed! This file may have been corrupted."));
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();
    EXPECT_FALSE(dialog.isVisible()) << "a failure can be closed";
}

TEST_F(FilesUiTest, GroupOfSensorsListsItsRowsAndUntickingOneHidesItsPoints)
{
    VrkManagerWindow window;
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("treeWidget_vrk_device"));
    auto* info = window.findChild<QLabel*>(QStringLiteral("label_vrk_device_info"));
    EXPECT_EQ(info->text(), QStringLiteral("No vrk file loaded!"));

    // The devices are sorted by code under one group named by their shared prefix plus X. After
    // sorting, ABC2, which is device index 0, is child 1.
    Open(OneFrameFile({Device("ABC2", "", 0), Device("ABC1", "", 1), Device("ABC3", "", 2, 5)}));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* group = tree->topLevelItem(0);
    EXPECT_EQ(Row(tree, group)->GetName(), QStringLiteral("ABCX"));
    EXPECT_EQ(TypeLabel(Row(tree, group)), QStringLiteral("Arkel"));
    ASSERT_EQ(group->childCount(), 3);
    const char* const codes[] = {"ABC1", "ABC2", "ABC3"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Row(tree, group->child(i))->GetName(), QLatin1String(codes[i]));
    }
    EXPECT_EQ(TypeLabel(Row(tree, group->child(2))), QString()) << "type 5 has no label";
    EXPECT_EQ(info->text(), QStringLiteral("Lidar count: 3"));
    SaveScreenshot(window, "vrk_manager_window.png");

    std::vector<PclPointDetail> records;
    m_player.GetWindowPointDetails(records);
    // Three devices of 100 points each.
    EXPECT_EQ(records.size(), 300u);
    // ABC2 is device 0: unticking it while paused refreshes the window without its points.
    Box(Row(tree, group->child(1)))->click();
    EXPECT_FALSE(m_player.IsLidarDisplayEnabled(0));
    EXPECT_TRUE(m_player.IsRecomputing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_player.IsRecomputing(); }, kWaitMs));
    m_player.GetWindowPointDetails(records);
    ASSERT_EQ(records.size(), 200u);
    for (const PclPointDetail& r : records) {
        EXPECT_NE(r.device_index, 0);
    }
    EXPECT_TRUE(Box(Row(tree, group))->isChecked()) << "the group's box stays";

    // Switching play mode empties the tree and shows the no-file text, this time with two
    // exclamation marks.
    m_core.SetPlayMode(1);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(info->text(), QStringLiteral("No vrk file loaded!!"));
}

TEST_F(FilesUiTest, HubRowSwitchesEverySensorBelowItAndRecordingLocksTheBoxes)
{
    VrkManagerWindow window;
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("treeWidget_vrk_device"));
    Open(OneFrameFile({Device("ZZ9", "HUB1", 0), Device("ABC1", "", 1), Device("AA1", "HUB1", 2),
                       Device("AA2", "", 3)}));
    // AA1 and AA2 form group AAX, placed under the hub with its first member AA1; AA2 joins it.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* hub = tree->topLevelItem(0);
    EXPECT_EQ(Row(tree, hub)->GetName(), QStringLiteral("HUB1"));
    EXPECT_EQ(TypeLabel(Row(tree, hub)), QStringLiteral("Hub"));
    EXPECT_EQ(Row(tree, tree->topLevelItem(1))->GetName(), QStringLiteral("ABC1"));
    // Under the hub, the AAX group comes before ZZ9.
    ASSERT_EQ(hub->childCount(), 2);
    EXPECT_EQ(Row(tree, hub->child(0))->GetName(), QStringLiteral("AAX"));
    EXPECT_EQ(hub->child(0)->childCount(), 2);
    EXPECT_EQ(Row(tree, hub->child(1))->GetName(), QStringLiteral("ZZ9"));

    // While playing, unticking the hub changes the display flags without a recompute. Every sensor
    // below the hub is switched off (0, 2 and 3, with AA2 reached through its group), but ABC1 is
    // not.
    m_player.Play();
    Box(Row(tree, hub))->click();
    EXPECT_FALSE(m_player.IsRecomputing()) << "while playing the next frames show the change";
    m_player.Pause();
    for (const int index : {0, 2, 3}) {
        EXPECT_FALSE(m_player.IsLidarDisplayEnabled(index)) << index;
    }
    EXPECT_TRUE(m_player.IsLidarDisplayEnabled(1));
    EXPECT_FALSE(Box(Row(tree, hub->child(0)->child(1)))->isChecked());

    // Recording disables the boxes down to the sensor rows, and ending it enables them again.
    m_builder.Saver()->NotifyRecordStatus(true);
    EXPECT_FALSE(Box(Row(tree, hub))->isEnabled());
    EXPECT_FALSE(Box(Row(tree, hub->child(0)->child(0)))->isEnabled());
    m_builder.Saver()->NotifyRecordStatus(false);
    EXPECT_TRUE(Box(Row(tree, tree->topLevelItem(1)))->isEnabled());
}

// Codes 1 to 4 have their own texts; any other code, 0 included, gets the undefined-error text.
TEST(LoadPointFileDialogTest, ErrorCodesHaveTheirTexts)
{
    struct Case {
        int code;
        const char* text;
    };
    const Case kCases[] = {
        {1, "Invalid file format, loading file failed!"},
        {2, "File is too big to load!"},
        {3, "Cannot open file, loading file failed!"},
        {4, "File is already loading now!"},
        {255, "Undefined error, loading file failed!"},
        {0, "Undefined error, loading file failed!"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(LoadPointErrorText(c.code), QLatin1String(c.text)) << c.code;
    }
}

// The loader's signal is emitted by hand. In the first block, a dialog that gets 100 at once
// closes, is rejected and never sets its label.
TEST(LoadPointFileDialogTest, ClosesItselfAtTheEndAndOnlyByHandAfterAFailure)
{
    PointLoader loader;
    {
        // A file loaded before its first whole percent: only 100 arrives.
        LoadPointFileDialog dialog;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        emit loader.MsgLoadPercent(100);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("label"))->text().isEmpty());
    }
    LoadPointFileDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("label"));
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    // 40 sets the label to the loader's path and the bar to 40. Close and Escape are ignored while
    // loading.
    emit loader.MsgLoadPercent(40);
    EXPECT_EQ(label->text(), QStringLiteral("Loading %1...").arg(loader.GetFilePath()));
    EXPECT_EQ(bar->value(), 40);
    SaveScreenshot(dialog, "load_point_file_dialog.png");
    dialog.close();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());

    // -1 shows the text for the loader's error code and clears the bar. Escape still does nothing,
    // but close now works.
    emit loader.MsgLoadPercent(-1);
    EXPECT_EQ(label->text(), LoadPointErrorText(loader.GetErrorCode()));
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}
