/*
 * Tests the playback tool bar against the real player, using recordings written to the temporary
 * root. WriteRecording builds a one-sensor file, and Open loads it in the player before switching
 * the core to recorded-file playback, which runs the reading dialog. The tests then check the
 * slider range and time label, the speeds mapped to player intervals, play and pause, a repeated
 * open while playing under calibration, and seeks clamped to the file.
 */
#include "windows/mainwindow/PclPlayToolbar.h"

#include <cstring>

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include "ViewerMainwindow_fixture.h"
#include "files/PlayTasker.h"
#include "files/vrk_format.h"
#include "recorded_records.h"

namespace mainwindow_test {
namespace {

// Upper bound for each wait. Every wait returns as soon as its condition holds.
constexpr int kWaitMs = 20000;

// A 1.1 file of one sensor with one type 0 record per frame.
void WriteRecording(const QString& path, int frames)
{
    // strncpy copies "PLAY0" and pads the rest of the 15 bytes with zeros.
    VrkDeviceInfo device;
    std::strncpy(device.lidarCode, "PLAY0", 15);
    device.deviceType = 1;
    std::vector<uint8_t> file = EncodeVrkFileHeader({device}, 50);
    const std::vector<uint8_t> record = MakeRecord(0, 0, 0).bytes;
    for (int f = 0; f < frames; ++f) {
        VrkFrameHeader h;
        // Each frame is a 24-byte header followed by one record. nextOffset points past both, so
        // frame 0 ends at the header size plus 24 plus the record size.
        h.currentOffset = static_cast<int64_t>(file.size());
        h.nextOffset = h.currentOffset + 24 + static_cast<int64_t>(record.size());
        h.frameIndex = f;
        uint8_t header[24];
        EncodeVrkFrameHeader(h, header);
        file.insert(file.end(), header, header + 24);
        file.insert(file.end(), record.begin(), record.end());
    }
    QFile out(path);
    // An ASSERT failure here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
}

class PlaybackToolbarTest : public ViewerMainwindowTest {
protected:
    // Opens the file as the main window does; the play mode change runs the reading dialog.
    void Open(const QString& path)
    {
        // Shows the dialog without a modal loop and polls every 10 ms until it hides or the
        // deadline passes. It notes whether the dialog hid itself and always answers Accepted.
        m_answerer.answerDialog = [this](QDialog* dialog) {
            // Shown without its modal loop: it hides itself once the player reports the file.
            dialog->show();
            QDeadlineTimer deadline(kWaitMs);
            while (dialog->isVisible() && !deadline.hasExpired()) {
                QTest::qWait(10);
            }
            m_dialogClosedItself = !dialog->isVisible();
            return static_cast<int>(QDialog::Accepted);
        };
        TuvPlayer* player = m_builder.Player();
        // The file is opened before the mode change, because the mode change is what runs the
        // reading dialog.
        ASSERT_EQ(player->CheckFileVersion(path), 1);
        ASSERT_TRUE(player->OpenFile(path));
        m_core->SetPlayMode(PclPlayMode::kRecordedFile);
    }

    bool m_dialogClosedItself = false;
};

TEST_F(PlaybackToolbarTest, OpeningIndexesBehindTheReadingDialogAndSpeedsSetTheInterval)
{
    const QString path = m_root.filePath(QStringLiteral("long.vrk"));
    WriteRecording(path, 1234);
    PclPlayToolbar bar;
    Open(path);
    ASSERT_EQ(m_answerer.dialogNames.size(), 1u);
    EXPECT_EQ(m_answerer.dialogNames[0], QStringLiteral("init_vrk_file_dialog"));
    EXPECT_TRUE(m_dialogClosedItself);
    auto* slider = bar.findChild<QSlider*>();
    // The slider's maximum equals the frame count.
    EXPECT_EQ(slider->maximum(), 1234);
    // Both expected totals match the frame count times 50 ms, rounded down: 1234 frames give 61.7
    // s, shown as 00:01:01, and 100 frames give 00:00:05.
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("label_time"))->text(),
              QStringLiteral("00:00:00/00:01:01"));
    EXPECT_TRUE(bar.findChild<QAction*>(QStringLiteral("actionSeek_Forward"))->isEnabled());

    auto* speed = bar.findChild<QComboBox*>(QStringLiteral("comboBox_frame_speed"));
    struct Case {
        int index;
        int intervalMs;
    };
    // Speed index 0 to 3 gives 100, 50, 25 and 12 ms per frame. The interval is polled rather than
    // checked at once.
    for (const Case& c : {Case{2, 25}, Case{0, 100}, Case{3, 12}, Case{1, 50}}) {
        SCOPED_TRACE(c.index);
        speed->setCurrentIndex(c.index);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return m_builder.Player()->GetTasker()->GetPlayInterval() == c.intervalMs; },
            kWaitMs))
            << m_builder.Player()->GetTasker()->GetPlayInterval();
    }
    // Playing moves the slider and the time with the player's frames; pausing keeps them.
    bar.SetPlayState(true);
    EXPECT_TRUE(bar.IsPlaying() && m_builder.Player()->IsPlaying());
    // The slider follows the player's frames while it plays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() > 0; }, kWaitMs));
    bar.SetPlayState(false);
    EXPECT_FALSE(bar.IsPlaying() || m_builder.Player()->IsPlaying());
    EXPECT_TRUE(m_answerer.messages.empty());
    bar.grab().save(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR "/play_toolbar_playback.png"));
}

// Entering playback only sets the tool bar up and indexes the file: pausing a running player
// is the file commands' business, and they go through the Play action with its calibration
// guard.
TEST_F(PlaybackToolbarTest, EnteringPlaybackLeavesThePlayStateAlone)
{
    const QString path = m_root.filePath(QStringLiteral("again.vrk"));
    WriteRecording(path, 200);
    PclPlayToolbar bar;
    Open(path);
    bar.SetPlayState(true);
    ASSERT_TRUE(bar.IsPlaying() && m_builder.Player()->IsPlaying());

    // A calibration state of true is in force during the second open.
    bar.MsgCaliStateChangedHandle(true);
    // Reopening runs the reading dialog again but leaves both the bar and the player playing.
    Open(path);
    EXPECT_TRUE(m_dialogClosedItself);
    EXPECT_TRUE(bar.IsPlaying());
    EXPECT_TRUE(m_builder.Player()->IsPlaying());
    EXPECT_TRUE(bar.findChild<QSlider*>()->isEnabled());
    EXPECT_TRUE(m_answerer.messages.empty());

    bar.MsgCaliStateChangedHandle(false);
    bar.SetPlayState(false);
    EXPECT_FALSE(bar.IsPlaying() || m_builder.Player()->IsPlaying());
}

// A 100-frame file with a window of 10 frames.
TEST_F(PlaybackToolbarTest, SeekButtonsStayInsideTheFile)
{
    const QString path = m_root.filePath(QStringLiteral("hundred.vrk"));
    WriteRecording(path, 100);
    PclPlayToolbar bar;
    Open(path);
    bar.findChild<QComboBox*>(QStringLiteral("comboBox_frame_time"))->setCurrentIndex(2);
    // Index 2 of the frame-time combo sets a 10-frame window, which is also the slider's page
    // step.
    ASSERT_EQ(bar.GetFrameWindow(), 10);
    auto* slider = bar.findChild<QSlider*>();
    EXPECT_EQ(slider->pageStep(), 10);
    auto press = [&](const char* action, int from) {
        slider->setValue(from);
        bar.findChild<QAction*>(QLatin1String(action))->trigger();
        return slider->value();
    };
    struct Case {
        const char* action;
        int from;
        int want;
    };
    // A forward seek moves one window only while it stays at or below 100, so 91 stays put.
    // Go-to-end lands on 100 - 10 = 90. A back seek clamps at 0.
    const Case cases[] = {
        {"actionSeek_Forward", 90, 100}, {"actionSeek_Forward", 91, 91},
        {"actionGoto_End", 3, 90},       {"actionSeek_Back", 5, 0},
        {"actionSeek_Back", 30, 20},     {"actionGoto_Start", 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        SCOPED_TRACE(c.from);
        EXPECT_EQ(press(c.action, c.from), c.want);
    }
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("label_time"))->text(),
              QStringLiteral("00:00:00/00:00:05"));
}

}  // namespace
}  // namespace mainwindow_test
