/*
 * Drives the play toolbar through its actions, combo boxes and slider, with a simulated sensor and
 * a temporary records folder, and checks play, record, rename and playback. The fixture installs a
 * PanelAnswerer through PromptSeam. Tests queue file paths and button answers in it, then read
 * back the file requests and message boxes it logged. ConnectSensor must run before any test that
 * needs live frames, and RecordAWhile needs the toolbar already playing live so the file grows.
 * PlayableFrames reopens a finished file with the file reader to show that it parses into frames.
 */
#include "windows/mainwindow/PclPlayToolbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "devices/DeviceProber.h"
#include "devices/device_types.h"
#include "files/VrkVer11File.h"
#include "panel_fixture.h"
#include "windows/mainwindow/OptionsDialog.h"
#include "windows/mainwindow/ViewerMainwindow.h"

namespace quend::test {
namespace {

// Upper bound in milliseconds for every poll and window wait here, because discovery and file
// growth depend on a sensor streaming in real time.
constexpr int kWaitMs = 20000;

// Fixture over PanelTestBase that adds the prompt answerer and a records folder; helpers report
// problems as gtest failures, while ConnectSensor returns null and PlayableFrames returns -1.
class PclPlayToolbarTest : public PanelTestBase {
protected:
    void SetUp() override
    {
        PanelTestBase::SetUp();
        // Installed before any toolbar is built, so prompts the toolbar raises are answered from
        // files' queues and logged there.
        PromptSeam::SetAnswerer(&files);
        // Every record path below lives in this directory, so the test stops if it could not be
        // created.
        ASSERT_TRUE(records.isValid());
    }

    // Looks an action up by object name; when it is absent, a non-fatal failure naming it is
    // recorded and null is returned.
    QAction* Action(PclPlayToolbar& bar, const char* name)
    {
        auto* action = bar.findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    // A sensor that streams points, connected: the play mode is live.
    devsim::SimDevice* ConnectSensor()
    {
        // A high point rate makes recordings pass the size thresholds in RecordAWhile quickly.
        devsim::DeviceConfig config = devsim::MakeSensorConfig(DeviceType::kArkel, 2);
        config.pointsPerSecond = 20000;
        devsim::SimDevice* sensor = Start(config);
        if (sensor == nullptr) {
            return nullptr;
        }
        // Discovery runs asynchronously, so this polls the prober's code list until the sensor's
        // code appears and only then adds the device.
        const bool heard = WaitFor(
            [&] {
                QStringList codes;
                Devices()->GetDeviceProber()->GetDeviceCodes(codes);
                return codes.contains(sensor->Code());
            },
            kWaitMs);
        int error = 0;
        // The short-circuit skips AddDevice for a sensor that was never heard; AddDevice counts as
        // successful only when it returns 1.
        if (!heard || Devices()->AddDevice(sensor->Code(), error) != 1) {
            ADD_FAILURE() << "the sensor did not connect";
            return nullptr;
        }
        return sensor;
    }

    // Records with the sensor sampling until the file has frames (about growth times the size
    // of the first), then stops the recording.
    void RecordAWhile(PclPlayToolbar& bar, int growth = 1)
    {
        // The record action toggles: the first trigger starts a recording into a .tmp file named
        // by the saver, and the second trigger stops it.
        Action(bar, "actionRecord")->trigger();
        ASSERT_TRUE(bar.IsRecording());
        const QString tmp = builder.Saver()->GetRecordFileName();
        EXPECT_TRUE(tmp.endsWith(QStringLiteral(".tmp"))) << tmp.toStdString();
        // The first wait gets past the file's opening bytes to a baseline size. With growth 20 and
        // a first reading of 5000 bytes, the second wait needs 100000; with the default of 1 it
        // passes at once.
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(tmp).size() > 4096; }, kWaitMs));
        const qint64 first = QFileInfo(tmp).size();
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(tmp).size() >= growth * first; }, kWaitMs));
        Action(bar, "actionRecord")->trigger();
        EXPECT_FALSE(bar.IsRecording());
    }

    // Returns -1 when the file cannot be opened, otherwise the frame count after a full parse;
    // callers require a positive count.
    static int PlayableFrames(const QString& path)
    {
        VrkVer11File reader;
        reader.SetFileName(path);
        if (!reader.OpenFile()) {
            return -1;
        }
        reader.Parse();
        return reader.GetFrameCount();
    }

    PanelAnswerer files;  // with the paths queued for the file choosers
    // Holds the record folders; each test gets a fresh one.
    QTemporaryDir records;
};

// MsgNeedStopSampling must stop the devices synchronously, inside the emit, unless calibration is
// running.
TEST_F(PclPlayToolbarTest, NeedStopSamplingStopsTheDevicesWithinItsEmission)
{
    PclPlayToolbar bar;
    core->SetPlayMode(PclPlayMode::kLive);
    Action(bar, "actionPlay")->trigger();
    ASSERT_TRUE(bar.IsPlaying());
    ASSERT_TRUE(Devices()->IsSampling());

    // What a removal sees right after its emission, with no event run in between.
    bool devicesSamplingInEmission = true;
    // Connected after the toolbar made its own connection at construction, so Qt runs this slot
    // after the toolbar's handler within the same emit.
    QObject::connect(Devices(), &DeviceManager::MsgNeedStopSampling, Devices(),
                     [&] { devicesSamplingInEmission = Devices()->IsSampling(); });
    emit Devices()->MsgNeedStopSampling();
    EXPECT_FALSE(devicesSamplingInEmission);
    EXPECT_FALSE(bar.IsPlaying());

    // While calibrating nothing stops, the operator is told why.
    Action(bar, "actionPlay")->trigger();
    ASSERT_TRUE(bar.IsPlaying());
    // With calibration flagged on, the stop request is refused and exactly one message explains
    // why. The flag is cleared again before stopping by hand.
    bar.MsgCaliStateChangedHandle(true);
    // Cleared right before the emit, so only messages caused by it are counted.
    files.messages.clear();
    emit Devices()->MsgNeedStopSampling();
    EXPECT_TRUE(bar.IsPlaying() && Devices()->IsSampling());
    ASSERT_EQ(files.messages.size(), 1u);
    EXPECT_EQ(files.messages[0].text, QStringLiteral("Please stop calibrating first!"));
    bar.MsgCaliStateChangedHandle(false);
    // SetPlayState(false) stops playback directly, without going through the action.
    bar.SetPlayState(false);
    EXPECT_FALSE(bar.IsPlaying() || Devices()->IsSampling());
}

// Table-driven: each case fires one event and then checks which controls are enabled. Cases run in
// order, so each one starts from the state the previous one left.
TEST_F(PclPlayToolbarTest, ControlsFollowThePlayMode)
{
    PclPlayToolbar bar;
    QSignalSpy window(&bar, &PclPlayToolbar::MsgFrameWindowSizeChanged);
    // The seek and goto actions share one expected state and are enabled only for recorded files.
    const char* const transport[] = {"actionSeek_Forward", "actionSeek_Back", "actionGoto_End",
                                     "actionGoto_Start"};
    auto* frameTime = bar.findChild<QComboBox*>(QStringLiteral("comboBox_frame_time"));
    auto* speed = bar.findChild<QComboBox*>(QStringLiteral("comboBox_frame_speed"));
    auto* slider = bar.findChild<QSlider*>();
    ASSERT_TRUE(frameTime && speed && slider);
    struct Case {
        const char* why;
        std::function<void()> event;
        bool playRecord;
        bool transport;
        bool frameTime;
        bool speed;
        bool slider;
    };
    // Builds a case event that switches the core's play mode to m.
    auto mode = [this](int m) { return [this, m] { core->SetPlayMode(m); }; };
    // A -1 indexing percent from the player disables every control, and switching back to live
    // enables them again. LAS mode matches live, while CSV mode disables everything.
    const Case cases[] = {
        {"live", mode(PclPlayMode::kLive), true, false, true, false, false},
        {"recorded file", mode(PclPlayMode::kRecordedFile), true, true, true, true, true},
        {"indexing failed", [this] { emit builder.Player()->MsgInitFilePercent(-1); }, false, false,
         false, false, false},
        {"live again", mode(PclPlayMode::kLive), true, false, true, false, false},
        {"LAS points change nothing", mode(PclPlayMode::kLasFile), true, false, true, false, false},
        {"CSV points", mode(PclPlayMode::kCsvFile), false, false, false, false, false},
    };
    // Before any mode is set, play and frame time start disabled.
    EXPECT_FALSE(Action(bar, "actionPlay")->isEnabled() || frameTime->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        c.event();
        EXPECT_EQ(Action(bar, "actionPlay")->isEnabled(), c.playRecord);
        EXPECT_EQ(Action(bar, "actionRecord")->isEnabled(), c.playRecord);
        for (const char* name : transport) {
            EXPECT_EQ(Action(bar, name)->isEnabled(), c.transport) << name;
        }
        EXPECT_EQ(frameTime->isEnabled(), c.frameTime);
        EXPECT_EQ(speed->isEnabled(), c.speed);
        EXPECT_EQ(slider->isEnabled(), c.slider);
    }
    // A frame time chosen live is the window of the view.
    core->SetPlayMode(PclPlayMode::kLive);
    // Frame-time index 4 gives a window of 60. The spy must hold exactly one emission, which shows
    // that none of the mode switches above emitted.
    frameTime->setCurrentIndex(4);
    EXPECT_EQ(bar.GetFrameWindow(), 60);
    ASSERT_EQ(window.size(), 1);
    EXPECT_EQ(window[0][0].toInt(), 60);
    // Nothing has played, so both halves of the time label stay at zero.
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("label_time"))->text(),
              QStringLiteral("00:00:00/00:00:00"));
    EXPECT_TRUE(files.messages.empty());
    EXPECT_EQ(bar.findChild<QAction*>(QStringLiteral("actionPlay"))->shortcut(),
              QKeySequence(Qt::Key_Space));
    // Saves a screenshot to the test output folder for inspection; the result is not checked.
    bar.grab().save(QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR "/play_toolbar.png"));
}

// Record, stop, and the finished file is offered for renaming once the recorder has closed it;
// the result plays and no ".tmp" is left, also in a folder whose own name holds ".tmp".
TEST_F(PclPlayToolbarTest, RecordStopRenameLeavesAPlayableFile)
{
    // Connecting the sensor is the only step before the live-mode check below, so the connection
    // itself must switch the core to live.
    ASSERT_NE(ConnectSensor(), nullptr);
    PclPlayToolbar bar;
    ASSERT_EQ(core->GetPlayMode(), PclPlayMode::kLive);
    Action(bar, "actionPlay")->trigger();
    ASSERT_TRUE(bar.IsPlaying());

    struct Case {
        const char* why;
        const char* folder;
        const char* answer;  // null: the name is left empty
        const char* box;     // the warning shown, null for none
    };
    // The second case records into a folder named a.tmp. Stripping .tmp must touch only the file
    // name, and an empty answer keeps the default name with a warning.
    const Case cases[] = {
        {"a chosen name", "plain", "chosen.vrk", nullptr},
        {"an empty name takes the default", "a.tmp", nullptr,
         "Filename is empty, the .vrk file will be named by current date and time!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString folder = records.filePath(QLatin1String(c.folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        builder.Saver()->SetRecordDirectory(folder);
        files.messages.clear();
        files.fileRequests.clear();
        files.fileAnswers.clear();
        // With no queued answer, the chooser comes back with an empty name.
        if (c.answer != nullptr) {
            files.fileAnswers.push_back(folder + QLatin1Char('/') + QLatin1String(c.answer));
        }
        RecordAWhile(bar);
        const QString tmp = builder.Saver()->GetRecordFileName();
        // The rename waits for the recorder's "file closed".
        ASSERT_TRUE(WaitFor([&] { return !files.fileRequests.empty(); }, kWaitMs));
        ASSERT_EQ(files.fileRequests.size(), 1u);
        EXPECT_EQ(files.fileRequests[0].caption, QStringLiteral("File Name"));
        EXPECT_EQ(files.fileRequests[0].filter, QStringLiteral("*.vrk"));
        // The default drops the last four characters, .tmp, and appends .vrk: records/a.tmp/x.tmp
        // becomes records/a.tmp/x.vrk. It is also the path the chooser is opened at.
        const QString defaultName = tmp.left(tmp.size() - 4) + QStringLiteral(".vrk");
        EXPECT_EQ(files.fileRequests[0].dir, defaultName);
        const QString want =
            c.answer != nullptr ? folder + QLatin1Char('/') + QLatin1String(c.answer) : defaultName;
        EXPECT_EQ(builder.Saver()->GetRecordFileName(), want);
        EXPECT_GT(PlayableFrames(want), 0);
        // No .tmp file may remain; the a.tmp folder does not count because QDir::Files lists only
        // files.
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 0);
        ASSERT_TRUE(QDir(folder).exists()) << "the folder keeps its name";
        if (c.box != nullptr) {
            ASSERT_EQ(files.messages.size(), 1u);
            EXPECT_EQ(files.messages[0].text, QLatin1String(c.box));
        } else {
            EXPECT_TRUE(files.messages.empty());
        }
    }
    // A name taken already: the default name, and the operator is told.
    const QString folder = records.filePath(QStringLiteral("plain"));
    builder.Saver()->SetRecordDirectory(folder);
    files.messages.clear();
    files.fileRequests.clear();
    files.fileAnswers = {folder + QStringLiteral("/chosen.vrk")};
    RecordAWhile(bar);
    const QString tmp = builder.Saver()->GetRecordFileName();
    ASSERT_TRUE(WaitFor([&] { return !files.fileRequests.empty(); }, kWaitMs));
    ASSERT_EQ(files.messages.size(), 1u);
    EXPECT_EQ(files.messages[0].text,
              QStringLiteral("Cannot open rename file, the .vrk file will be named by current "
                             "date and time!"));
    EXPECT_EQ(builder.Saver()->GetRecordFileName(), tmp.left(tmp.size() - 4) + ".vrk");

    // Stopping sampling while recording stops the recording too.
    files.fileRequests.clear();
    // Record again while playing; then stopping playback must also end the recording and the
    // sampling, and the closed file still brings up a rename request.
    Action(bar, "actionRecord")->trigger();
    ASSERT_TRUE(bar.IsRecording());
    const QString open = builder.Saver()->GetRecordFileName();
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(open).size() > 4096; }, kWaitMs));
    Action(bar, "actionPlay")->trigger();
    EXPECT_FALSE(bar.IsPlaying() || bar.IsRecording() || Devices()->IsSampling());
    ASSERT_TRUE(WaitFor([&] { return !files.fileRequests.empty(); }, kWaitMs));
}

// Recording into a missing folder goes through a notice and a question. Answering No does nothing,
// and a chooser that returns nothing also leaves recording off.
TEST_F(PclPlayToolbarTest, AMissingRecordFolderIsChosenAndTheRecordingStartsAtOnce)
{
    PclPlayToolbar bar;
    OptionsDialog options;
    // A direct connection makes the options dialog take the new folder before trigger returns, so
    // the check below needs no event loop.
    QObject::connect(&bar, &PclPlayToolbar::MsgRecordFilePathChanged, &options,
                     &OptionsDialog::MsgChangeRecordFilePathHandle, Qt::DirectConnection);
    core->SetPlayMode(PclPlayMode::kLive);
    builder.Saver()->SetRecordDirectory(records.filePath(QStringLiteral("missing")));

    // No: nothing; Yes with a cancelled chooser: nothing.
    files.buttonAnswers = {QMessageBox::No};
    Action(bar, "actionRecord")->trigger();
    EXPECT_FALSE(bar.IsRecording());
    EXPECT_TRUE(files.fileRequests.empty());
    Action(bar, "actionRecord")->trigger();
    EXPECT_FALSE(bar.IsRecording());
    ASSERT_EQ(files.fileRequests.size(), 1u);
    EXPECT_EQ(files.fileRequests[0].caption, QStringLiteral("Choose record file path"));
    // Two attempts leave two messages, and the second is the notice about the missing path.
    ASSERT_EQ(files.messages.size(), 2u);
    EXPECT_EQ(files.messages[1].title, QStringLiteral("Notice!"));
    EXPECT_EQ(files.messages[1].text,
              QStringLiteral("Record file path does not exist! Please choose a path!"));

    // Choosing an existing folder starts recording in the same trigger, and the folder is passed
    // on to the options dialog.
    files.fileAnswers = {records.path()};
    Action(bar, "actionRecord")->trigger();
    ASSERT_TRUE(bar.IsRecording());
    EXPECT_EQ(options.GetRecordFolder(), records.path());
    EXPECT_TRUE(builder.Saver()->GetRecordFileName().startsWith(records.path()));
    QVariant stored;
    Action(bar, "actionRecord")->trigger();
    EXPECT_FALSE(bar.IsRecording());
}

// Closing the window mid-recording keeps the recording where the open dialog finds it: written
// whole and renamed to its default ".vrk" name, with no question on the way out.
TEST_F(PclPlayToolbarTest, ClosingTheWindowWhileRecordingKeepsTheFileUnderItsDefaultName)
{
    devsim::SimDevice* sensor = ConnectSensor();
    ASSERT_NE(sensor, nullptr);
    auto window = std::make_unique<ViewerMainwindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kWaitMs));
    builder.Saver()->SetRecordDirectory(records.path());
    auto* bar = window->findChild<PclPlayToolbar*>();
    ASSERT_NE(bar, nullptr);
    core->SetPlayMode(PclPlayMode::kLive);
    Action(*bar, "actionPlay")->trigger();
    ASSERT_TRUE(bar->IsPlaying());
    Action(*bar, "actionRecord")->trigger();
    ASSERT_TRUE(bar->IsRecording());
    const QString tmp = builder.Saver()->GetRecordFileName();
    ASSERT_TRUE(tmp.endsWith(QStringLiteral(".tmp")));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(tmp).size() > 4096; }, kWaitMs));

    // Closing must succeed without a question, stop the recording and leave the file renamed.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(bar->IsRecording());
    const QString kept = tmp.left(tmp.size() - 4) + QStringLiteral(".vrk");
    // Joining the folder's files with spaces compares the whole listing at once, so a leftover
    // .tmp or any extra file fails the check.
    EXPECT_EQ(QDir(records.path()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString(),
              QFileInfo(kept).fileName().toStdString());
    EXPECT_GT(PlayableFrames(kept), 0);
    QCoreApplication::processEvents();  // a closed-file report still queued must not ask either
    EXPECT_TRUE(files.fileRequests.empty());
    EXPECT_TRUE(files.messages.empty());
    bar->SetPlayState(false);
}

// What a new operator does: sample, record, stop, keep the file under a name, open it from the
// File menu, play it at 2x, seek, and change the colour coding and the point size.
TEST_F(PclPlayToolbarTest, RecordedSessionPlaysBackFromTheFileMenu)
{
    devsim::SimDevice* sensor = ConnectSensor();
    ASSERT_NE(sensor, nullptr);
    auto window = std::make_unique<ViewerMainwindow>();
    window->resize(1200, 750);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kWaitMs));
    builder.Saver()->SetRecordDirectory(records.path());
    auto* bar = window->findChild<PclPlayToolbar*>();
    ASSERT_NE(bar, nullptr);
    core->SetPlayMode(PclPlayMode::kLive);

    Action(*bar, "actionPlay")->trigger();
    ASSERT_TRUE(bar->IsPlaying());
    const QString kept = records.filePath(QStringLiteral("session.vrk"));
    files.fileAnswers = {kept};
    // Growth 20 makes the recording reach about twenty times its first size, enough for more than
    // two frames; the queued answer names it session.vrk.
    RecordAWhile(*bar, 20);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(kept); }, kWaitMs));
    Action(*bar, "actionPlay")->trigger();
    ASSERT_FALSE(bar->IsPlaying());
    int error = 0;
    // Removing the only device drops the core to nothing mode; opening from the File menu then
    // switches it to recorded-file playback.
    ASSERT_EQ(Devices()->RemoveDevice(sensor->Code(), error), 1);
    ASSERT_EQ(core->GetPlayMode(), PclPlayMode::kNothing);

    files.fileAnswers = {kept};
    window->findChild<QAction*>(QStringLiteral("action_menu_open_tuv"))->trigger();
    ASSERT_EQ(core->GetPlayMode(), PclPlayMode::kRecordedFile);
    auto* slider = bar->findChild<QSlider*>();
    // The slider's maximum is set once the player has indexed the file, and it must match the
    // count read straight from the file.
    ASSERT_TRUE(WaitFor([&] { return slider->maximum() > 0; }, kWaitMs));
    const int frames = slider->maximum();
    EXPECT_EQ(frames, PlayableFrames(kept));
    ASSERT_GT(frames, 2);

    bar->findChild<QComboBox*>(QStringLiteral("comboBox_frame_speed"))->setCurrentIndex(2);
    bar->SetPlayState(true);
    // Playback is shown to advance by the slider leaving zero; on failure the message prints the
    // player's state.
    ASSERT_TRUE(WaitFor([&] { return slider->value() > 0; }, kWaitMs))
        << "recomputing " << builder.Player()->IsRecomputing() << " shown "
        << builder.Player()->GetCurrentFrameIndex() << " frames " << frames << " playing "
        << builder.Player()->IsPlaying();
    bar->SetPlayState(false);
    // After pausing, goto start must bring the slider back to zero.
    Action(*bar, "actionGoto_Start")->trigger();
    EXPECT_EQ(slider->value(), 0);
    window->findChild<QComboBox*>(QStringLiteral("comboBox_color_coding"))->setCurrentIndex(3);
    window->findChild<QComboBox*>(QStringLiteral("comboBox_point_size"))->setCurrentIndex(2);
    // Gives the view time to repaint with the new coding and point size before the screenshot.
    QTest::qWait(300);
    window->grab().save(
        QStringLiteral(QUEND_MAINWINDOW_TEST_OUTPUT_DIR "/main_window_recorded_session.png"));
    EXPECT_TRUE(files.messages.empty());
    window->close();
    window.reset();
}

}  // namespace
}  // namespace quend::test
