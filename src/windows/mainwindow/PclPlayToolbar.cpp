/*
 * Drives the playback tool bar: it turns the operator's Play, seek, Record, slider and combo input
 * into calls on the core's device manager, point computation module, file player and recorder. It
 * picks the target from the core's play mode. Signals flow back the other way: the player reports
 * indexing progress, frame changes and the end of the file, the device manager asks for sampling
 * to stop, and the recorder reports failures and closed files. The flags m_isPlaying and
 * m_isRecording are the shared state. A recording is stopped first, and the rename of its file
 * waits for the recorder's closed-file report.
 */
#include "windows/mainwindow/PclPlayToolbar.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QSlider>
#include <QStringList>

#include "core/StatusBarPrinter.h"
#include "core/ViewerCore.h"
#include "devices/DeviceManager.h"
#include "files/PclSaver.h"
#include "files/PclSaverImpl.h"
#include "files/TuvPlayer.h"
#include "files/ui/InitVrkFileDialog.h"
#include "files/ui/LoadPointFileDialog.h"
#include "pointcloud/ComputePclModule.h"
#include "widgets/PromptSeam.h"
#include "windows/devicepanel/StartSampleResultDialog.h"
#include "windows/mainwindow/play_seek.h"
#include "windows/mainwindow/toolbar_combo_style.h"
#include "ui_PclPlayToolbar.h"

namespace {

// Builds a path into the tool bar's icon resource folder.
QString Image(const char* file)
{
    return QStringLiteral(":/Kyt View Resource/") + QLatin1String(file);
}

// A one-button message box shown through PromptSeam with no parent.
void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    PromptSeam::Message(nullptr, {icon, title, text, QMessageBox::Yes, QMessageBox::NoButton});
}

// The drive designator at the start of a path (a letter and a colon), empty when it has none.
QString DriveOf(const QString& path)
{
    if (path.size() >= 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':')) {
        return path.left(2);
    }
    return QString();
}

// The record file's name with its ".tmp" suffix turned into ".vrk"; a ".tmp" elsewhere in the
// path (a folder "a.tmp") stays as it is.
QString DefaultRecordName(const QString& path)
{
    const QString suffix = QStringLiteral(".tmp");
    // Example: "D:/rec/a.tmp" becomes "D:/rec/a.vrk", while "D:/rec/a" becomes "D:/rec/a.vrk" by
    // appending.
    if (path.endsWith(suffix)) {
        return path.left(path.size() - suffix.size()) + QStringLiteral(".vrk");
    }
    return path + QStringLiteral(".vrk");
}

QString RecordFailureText(int reason)
{
    switch (static_cast<RecordFailure>(reason)) {
        case RecordFailure::WriteFailed:
            return QStringLiteral(
                "Recording stopped: the record file could not be written! It keeps the frames "
                "written "
                "before.");
        case RecordFailure::TooManyDevices:
            return QStringLiteral("Recording stopped: there are too many devices to record!");
        case RecordFailure::FileLost:
            return QStringLiteral("Recording stopped: the record file was removed!");
    }
    // Any reason outside the three cases above gets this generic text.
    return QStringLiteral("Recording stopped!");
}

}  // namespace

// Connects only to the managers the core has; a missing core or manager leaves its pointer null
// and its signals unconnected.
PclPlayToolbar::PclPlayToolbar()
    : QToolBar(nullptr), m_ui(std::make_unique<Ui::play_toolbar_widget>())
{
    setObjectName(QStringLiteral("pcl_play_toolbar"));
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr) {
        m_deviceManager = core->GetDeviceManager();
        m_computePclModule = core->GetComputePclModule();
        m_player = core->GetTuvPlayer();
        m_saver = core->GetPclSaver();
        connect(core, &ViewerCore::MsgPclPlayhModeChanged, this,
                &PclPlayToolbar::MsgPclPlayModeChanged);
    }
    if (m_player != nullptr) {
        connect(m_player, &TuvPlayer::MsgInitFilePercent, this,
                &PclPlayToolbar::MsgInitTuvFilePercentHandle);
        connect(m_player, &TuvPlayer::MsgFrameChagned, this,
                &PclPlayToolbar::MsgFrameChangedHandle);
        connect(m_player, &TuvPlayer::MsgPlayFinished, this,
                &PclPlayToolbar::MsgVrkPlayFinishedHandle);
    }
    if (m_deviceManager != nullptr) {
        connect(m_deviceManager, &DeviceManager::MsgNeedStopSampling, this,
                &PclPlayToolbar::MsgNeedStopSamplingHandle, Qt::DirectConnection);
        connect(m_deviceManager, &DeviceManager::MsgDeviceChanged, this,
                &PclPlayToolbar::MsgDeviceChangedHandle);
    }
    if (m_saver != nullptr) {
        connect(m_saver, &PclSaver::MsgRecordFailed, this, &PclPlayToolbar::MsgRecordFailedHandle);
        connect(m_saver, &PclSaver::MsgRecordFileClosed, this,
                &PclPlayToolbar::MsgRecordFileClosedHandle);
    }
    m_frameWindow = 2;

    m_container = new QWidget(this);
    m_ui->setupUi(m_container);
    m_slider = m_ui->horizontalSlider_play;
    setStyleSheet(QStringLiteral("QToolBar{background-color:rgba(214,219,233,255)}"));
    for (QComboBox* combo : {static_cast<QComboBox*>(m_ui->comboBox_frame_time),
                             static_cast<QComboBox*>(m_ui->comboBox_frame_speed)}) {
        combo->setStyleSheet(ToolbarComboStyle(combo->objectName()));
    }
    const QString labelStyle = QStringLiteral("QLabel{font-family:Microsoft YaHei}");
    for (QLabel* label : {m_ui->label, m_ui->label_2, m_ui->label_time}) {
        label->setStyleSheet(labelStyle);
    }

    // Each action starts disabled; MsgPclPlayModeChanged enables them according to the mode.
    auto makeAction = [this](const char* name, const char* text, const char* icon) {
        auto* action = new QAction(QIcon(Image(icon)), QLatin1String(text), this);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(false);
        addAction(action);
        return action;
    };
    m_actionGotoStart = makeAction("actionGoto_Start", "Goto Start", "ic_topbar_medium_origin.png");
    m_actionSeekBack =
        makeAction("actionSeek_Back", "Seek Back", "ic_topbar_medium_fastreverse.png");
    m_actionPlay = makeAction("actionPlay", "Play", "ic_topbar_medium_play.png");
    m_actionSeekForward =
        makeAction("actionSeek_Forward", "Seek Forward", "ic_topbar_medium_fastforward.png");
    m_actionGotoEnd = makeAction("actionGoto_End", "Goto End", "ic_topbar_medium_end.png");
    m_actionRecord = makeAction("actionRecord", "Record", "ic_topbar_medium_video_off.png");
    addWidget(m_container);

    for (const char* item : {"0.5x", "1.0x", "2.0x", "4.0x"}) {
        m_ui->comboBox_frame_speed->addItem(QLatin1String(item));
    }
    for (const char* item : {"100ms", "200ms", "500ms", "1000ms", "3000ms"}) {
        m_ui->comboBox_frame_time->addItem(QLatin1String(item));
    }
    // These presets must agree with m_playSpeed (1.0) and m_frameTimeMs (100) set at the end,
    // since no change signal fires for them.
    m_ui->comboBox_frame_speed->setCurrentIndex(1);
    m_ui->comboBox_frame_time->setCurrentIndex(0);
    m_ui->comboBox_frame_time->setEnabled(false);
    m_ui->comboBox_frame_speed->setEnabled(false);
    m_slider->setEnabled(false);
    setIconSize(QSize(24, 24));
    setMinimumWidth(880);
    m_actionSeekBack->setShortcut(QKeySequence(Qt::Key_Left));
    m_actionPlay->setShortcut(QKeySequence(Qt::Key_Space));
    m_actionSeekForward->setShortcut(QKeySequence(Qt::Key_Right));

    // Connected after the presets, so building emits nothing.
    connect(m_actionPlay, &QAction::triggered, this, &PclPlayToolbar::ActionPlayHandle);
    connect(m_actionSeekForward, &QAction::triggered, this,
            &PclPlayToolbar::ActionSeekForwareHandle);
    connect(m_actionSeekBack, &QAction::triggered, this, &PclPlayToolbar::ActionSeekBackHandle);
    connect(m_actionGotoEnd, &QAction::triggered, this, &PclPlayToolbar::ActionGotoEndHandle);
    connect(m_actionGotoStart, &QAction::triggered, this, &PclPlayToolbar::ActionGotoStartHandle);
    connect(m_actionRecord, &QAction::triggered, this, &PclPlayToolbar::ActionRecordHandle);
    connect(m_ui->comboBox_frame_time, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PclPlayToolbar::ComboboxFrameTimeIndexChanged);
    connect(m_ui->comboBox_frame_speed, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PclPlayToolbar::ComboboxFrameSpeedIndexChanged);
    connect(m_slider, &QSlider::valueChanged, this, &PclPlayToolbar::PlaySliderBarValueChanged);
    connect(m_slider, &QSlider::sliderPressed, this, &PclPlayToolbar::PlaySliderBarPressed);
    connect(m_slider, &QSlider::sliderReleased, this, &PclPlayToolbar::PlaySliderBarReleased);
    m_frameTimeMs = 100;
    m_playSpeed = 1.0f;
}

PclPlayToolbar::~PclPlayToolbar() = default;

// Goes through ActionPlayHandle, so the calibration check, the sampling or playback calls and the
// stop of a running recording all apply as for a press.
void PclPlayToolbar::SetPlayState(bool play)
{
    if (play != m_isPlaying) {
        ActionPlayHandle();
    }
}

// In live mode Play toggles sampling on the devices, in recorded-file mode it toggles the player,
// and in any other mode it does nothing.
void PclPlayToolbar::ActionPlayHandle()
{
    if (m_isCalibrating) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Warning"),
                QStringLiteral("Please stop calibrating first!"));
        return;
    }
    ViewerCore* core = ViewerCore::GetInstance();
    const int mode = core != nullptr ? core->GetPlayMode() : PclPlayMode::kNothing;
    if (mode == PclPlayMode::kLive && m_deviceManager != nullptr) {
        if (m_isPlaying) {
            // Point computation stops before the devices do, and the playing state drops to false
            // even when some device fails to stop.
            if (m_computePclModule != nullptr) {
                m_computePclModule->StopSampling();
            }
            QStringList failedCodes;
            const int result = m_deviceManager->SetSampling(false, failedCodes);
            m_isPlaying = false;
            SetPlayIcon();
            // A recording ends together with the sampling that feeds it.
            if (m_isRecording) {
                StopRecording();
            }
            emit MsgSampeStatusChangled(false);
            if (result < 0) {
                // The devices that did not confirm may still be sending points.
                ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                        QStringLiteral("Failed to stop sampling on: %1")
                            .arg(failedCodes.join(QStringLiteral(", "))));
            }
            return;
        }
        QStringList failedCodes;
        // Devices start first; the computation module starts only once SetSampling has succeeded,
        // so a failed start leaves it idle.
        if (m_deviceManager->SetSampling(true, failedCodes) < 0) {
            // Every device has been stopped again; the dialog says which refused and why.
            StartSampleResultDialog dialog;
            dialog.SetFailedDevices(failedCodes);
            PromptSeam::ExecDialog(&dialog);
            return;
        }
        if (m_computePclModule != nullptr) {
            m_computePclModule->StartSampling();
        }
        m_isPlaying = true;
        SetPlayIcon();
        emit MsgSampeStatusChangled(true);
        return;
    }
    if (mode == PclPlayMode::kRecordedFile && m_player != nullptr) {
        // Pausing also ends a recording; resuming does not start a new one.
        if (m_isPlaying) {
            m_player->Pause();
            m_isPlaying = false;
            SetPlayIcon();
            if (m_isRecording) {
                StopRecording();
            }
        } else {
            m_player->Play();
            m_isPlaying = true;
            SetPlayIcon();
        }
    }
}

void PclPlayToolbar::ActionRecordHandle()
{
    // m_isRecording only becomes true after this check has passed, so StartRecording and
    // StopRecording use m_saver without testing it.
    if (m_saver == nullptr) {
        return;
    }
    if (m_isRecording) {
        StopRecording();
    } else {
        StartRecording();
    }
}

void PclPlayToolbar::StartRecording()
{
    // A result of 1 means the file is open, -2 is handled below as a missing record folder, and
    // anything else is reported as a failure.
    int result = m_saver->StartRecording();
    if (result == -2) {
        const QMessageBox::StandardButton answer = PromptSeam::Message(
            nullptr, {QMessageBox::Information, QStringLiteral("Notice!"),
                      QStringLiteral("Record file path does not exist! Please choose a path!"),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton});
        if (answer != QMessageBox::Yes) {
            return;
        }
        const QString folder = PromptSeam::GetExistingDirectory(
            nullptr, QStringLiteral("Choose record file path"), QString());
        if (folder.isEmpty()) {
            return;
        }
        emit MsgRecordFilePathChanged(folder);
        // The start is tried once more after the receiver has switched folders; any result other
        // than 1, a second -2 included, becomes -1 and the open error below.
        result = m_saver->StartRecording() == 1 ? 1 : -1;
    }
    if (result != 1) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                QStringLiteral("Cannot open file!"));
        return;
    }
    ViewerCore* core = ViewerCore::GetInstance();
    const int mode = core != nullptr ? core->GetPlayMode() : PclPlayMode::kNothing;
    // Frames reach the recorder from the live module or, in every other mode, from the player.
    if (mode == PclPlayMode::kLive) {
        if (m_computePclModule != nullptr) {
            m_computePclModule->SetRecordState(true);
        }
    } else if (m_player != nullptr) {
        m_player->SetRecordState(true);
    }
    // Cleared so that a failure left from an earlier recording is not reported for this one.
    m_recordFailure = 0;
    m_saver->NotifyRecordStatus(true);
    m_isRecording = true;
    SetRecordIcon();
}

void PclPlayToolbar::StopRecording()
{
    ViewerCore* core = ViewerCore::GetInstance();
    const int mode = core != nullptr ? core->GetPlayMode() : PclPlayMode::kNothing;
    // The source that hands frames to the recorder is told to stop; when that source is missing
    // for the mode, the recorder is finished directly instead.
    if (mode == PclPlayMode::kLive && m_computePclModule != nullptr) {
        m_computePclModule->SetRecordState(false);
    } else if (mode != PclPlayMode::kLive && m_player != nullptr) {
        m_player->SetRecordState(false);
    } else {
        m_saver->FinishRecording();
    }
    // The recorder closes the file on its own thread; its "file closed" brings the rename.
    m_awaitingRecordClose = true;
    m_saver->NotifyRecordStatus(false);
    m_isRecording = false;
    SetRecordIcon();
}

void PclPlayToolbar::FinishRecordingOnClose()
{
    if (!m_isRecording || m_saver == nullptr) {
        return;
    }
    StopRecording();
    // Nobody is asked on the way out: the closed-file report that would offer the rename is
    // not waited for, and the rename finishes the file first.
    m_awaitingRecordClose = false;
    // If the rename fails but the file is still on disk, its path is logged so the recording can
    // be found.
    const QString path = m_saver->GetRecordFileName();
    if (m_saver->RenameRecordFile(DefaultRecordName(path)) != 1 && QFileInfo::exists(path)) {
        qWarning("PclPlayToolbar: the recording is kept as %s", qUtf8Printable(path));
    }
}

void PclPlayToolbar::MsgRecordFailedHandle(int reason)
{
    // Stored before stopping, so that the closed-file report following StopRecording can show the
    // reason; if no recording runs, the next StartRecording clears it.
    m_recordFailure = reason;
    if (m_isRecording) {
        StopRecording();
    }
}

void PclPlayToolbar::MsgRecordFileClosedHandle(const QString& path, qint64 size)
{
    // Reports for files that this tool bar did not stop, or that FinishRecordingOnClose already
    // renamed, are dropped.
    if (!m_awaitingRecordClose) {
        return;
    }
    m_awaitingRecordClose = false;
    const int failure = m_recordFailure;
    m_recordFailure = 0;
    if (failure != 0) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"), RecordFailureText(failure));
    }
    // A recording started again meanwhile owns the recorder's file name now.
    if (size > 0 && !m_isRecording && m_saver->GetRecordFileName() == path) {
        OfferRename(path);
    }
}

// Keeps asking while the chosen name lies on another drive, and falls back to the default name on
// an empty answer or a failed rename. Only when that fallback also fails does a warning give the
// file's current path. Example: path "D:/rec/x.tmp" and answer "E:/a.vrk" give drives "D:" and
// "E:", so the dialog reopens; cancelling then renames the file to "D:/rec/x.vrk".
void PclPlayToolbar::OfferRename(const QString& path)
{
    const QString defaultName = DefaultRecordName(path);
    bool renamed = false;
    for (;;) {
        const QString name = PromptSeam::GetSaveFileName(this, QStringLiteral("File Name"),
                                                         defaultName, QStringLiteral("*.vrk"));
        if (name.isEmpty()) {
            ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                    QStringLiteral("Filename is empty, the .vrk file will be named by current "
                                   "date and time!"));
            renamed = m_saver->RenameRecordFile(defaultName) == 1;
            break;
        }
        // Two paths without drive letters both give an empty string and pass this check.
        if (DriveOf(name) != DriveOf(path)) {
            ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                    QStringLiteral("Filename cannot be renamed with a different drive, please "
                                   "rename again!"));
            continue;
        }
        // A successful rename returns at once and skips the final warning.
        if (m_saver->RenameRecordFile(name) == 1) {
            return;
        }
        ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                QStringLiteral("Cannot open rename file, the .vrk file will be named by current "
                               "date and time!"));
        renamed = m_saver->RenameRecordFile(defaultName) == 1;
        break;
    }
    if (!renamed) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                QStringLiteral("Cannot rename the record file, it is kept as %1")
                    .arg(m_saver->GetRecordFileName()));
    }
}

// Seeking goes through the slider: setValue fires PlaySliderBarValueChanged, which asks the player
// to seek.
void PclPlayToolbar::ActionGotoStartHandle()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetPlayMode() == PclPlayMode::kRecordedFile) {
        m_slider->setValue(0);
    }
}

void PclPlayToolbar::ActionSeekBackHandle()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetPlayMode() == PclPlayMode::kRecordedFile) {
        // Only recorded files seek; SeekBackTarget computes the target from the current value and
        // the frame window.
        m_slider->setValue(SeekBackTarget(m_slider->value(), m_frameWindow));
    }
}

void PclPlayToolbar::ActionSeekForwareHandle()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core == nullptr || core->GetPlayMode() != PclPlayMode::kRecordedFile ||
        m_player == nullptr) {
        return;
    }
    // When the helper returns no target, the slider stays where it is.
    if (const std::optional<int> target =
            SeekForwardTarget(m_slider->value(), m_frameWindow, m_player->GetFrameCount())) {
        m_slider->setValue(*target);
    }
}

void PclPlayToolbar::ActionGotoEndHandle()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetPlayMode() == PclPlayMode::kRecordedFile &&
        m_player != nullptr) {
        // The end target comes from the player's frame count and the frame window.
        m_slider->setValue(GotoEndTarget(m_player->GetFrameCount(), m_frameWindow));
    }
}

void PclPlayToolbar::ComboboxFrameTimeIndexChanged(int index)
{
    // FrameWindowOfIndex turns the combo index into a frame count, and m_frameTimeMs keeps the
    // same choice in milliseconds for later file initialisation. In modes other than live or
    // recorded file, the choice is not stored.
    const int frames = FrameWindowOfIndex(index);
    ViewerCore* core = ViewerCore::GetInstance();
    const int mode = core != nullptr ? core->GetPlayMode() : PclPlayMode::kNothing;
    if (mode == PclPlayMode::kLive) {
        m_frameWindow = frames;
        m_frameTimeMs = frames * kPlayFrameMs;
        if (m_computePclModule != nullptr) {
            m_computePclModule->SetIntegralFrameCount(frames);
        }
        emit MsgFrameWindowSizeChanged(frames);
    } else if (mode == PclPlayMode::kRecordedFile) {
        if (m_player != nullptr) {
            // The player gets the count before the emit and recomputes after it, and the slider
            // steps by whole windows.
            m_player->SetIntegralFrameCount(frames);
        }
        m_frameWindow = frames;
        m_frameTimeMs = frames * kPlayFrameMs;
        m_slider->setPageStep(frames);
        m_slider->setSingleStep(frames);
        emit MsgFrameWindowSizeChanged(frames);
        if (m_player != nullptr) {
            m_player->Recompute();
        }
    }
}

void PclPlayToolbar::ComboboxFrameSpeedIndexChanged(int index)
{
    const std::optional<float> speed = PlaySpeedOfIndex(index);
    // An index that PlaySpeedOfIndex has no speed for is ignored.
    if (!speed) {
        return;
    }
    if (m_player != nullptr) {
        m_player->SetPlaySpeed(*speed);
    }
    // Stored even without a player, so that a file initialised later starts at this speed.
    m_playSpeed = *speed;
}

void PclPlayToolbar::PlaySliderBarValueChanged(int value)
{
    // m_sliderFollowsOperator is false while the player itself moves the slider, which keeps a
    // frame report from seeking back. A released slider (keys, actions, code) seeks on every
    // value; during a drag, DragSeeks decides from the value, the player's current frame and the
    // frame window.
    if (m_sliderFollowsOperator && m_player != nullptr) {
        if (m_isSliderReleased) {
            m_player->SeekToFrame(value, false);
        } else if (DragSeeks(value, m_player->GetCurrentFrameIndex(), m_frameWindow)) {
            m_player->SeekToFrame(value, false);
        }
    }
    // The time label follows the slider in every case.
    ShowTime(value);
}

void PclPlayToolbar::ShowTime(int value)
{
    // The total time comes from the fields cached when the file finished indexing.
    const QString total = QStringLiteral("%1:%2:%3")
                              .arg(m_totalHours, 2, 10, QLatin1Char('0'))
                              .arg(m_totalMinutes, 2, 10, QLatin1Char('0'))
                              .arg(m_totalSeconds, 2, 10, QLatin1Char('0'));
    // The cast keeps value times kPlayFrameMs in 64 bits, so the product cannot overflow int.
    m_ui->label_time->setText(PlayTimeText(static_cast<int64_t>(value) * kPlayFrameMs) +
                              QLatin1Char('/') + total);
}

void PclPlayToolbar::PlaySliderBarPressed()
{
    ViewerCore* core = ViewerCore::GetInstance();
    // Playback pauses during the drag, but m_isPlaying stays true; the release handler uses it to
    // resume.
    if (core != nullptr && core->GetPlayMode() == PclPlayMode::kRecordedFile && m_isPlaying &&
        m_player != nullptr) {
        m_player->Pause();
    }
    m_isSliderReleased = false;
}

void PclPlayToolbar::PlaySliderBarReleased()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetPlayMode() == PclPlayMode::kRecordedFile &&
        m_player != nullptr) {
        // The final position goes through ReleaseTarget with the frame window and the slider
        // maximum; this seek is the only one that passes true as its second argument.
        const int frame = ReleaseTarget(m_slider->value(), m_frameWindow, m_slider->maximum());
        m_player->SeekToFrame(frame, true);
        if (m_isPlaying) {
            m_player->Play();
        }
    }
    m_isSliderReleased = true;
}

void PclPlayToolbar::MsgFrameChangedHandle(int index)
{
    // Lowered around setValue, so the resulting valueChanged updates the label without seeking the
    // player.
    m_sliderFollowsOperator = false;
    m_slider->setValue(index);
    m_sliderFollowsOperator = true;
}

void PclPlayToolbar::SetSliderQuietly(int maximum, int value)
{
    // Disconnecting skips the seek and the time update for both setRange, which can clamp the
    // value, and setValue.
    disconnect(m_slider, &QSlider::valueChanged, this, &PclPlayToolbar::PlaySliderBarValueChanged);
    m_slider->setRange(0, maximum);
    m_slider->setValue(value);
    connect(m_slider, &QSlider::valueChanged, this, &PclPlayToolbar::PlaySliderBarValueChanged);
}

void PclPlayToolbar::MsgInitTuvFilePercentHandle(int percent)
{
    // -1 disables every control and returns. 101 is the finished report; other values are progress
    // for the open dialog and are ignored here.
    if (percent == -1) {
        SetActionsEnabled(false, false);
        m_ui->comboBox_frame_time->setEnabled(false);
        m_ui->comboBox_frame_speed->setEnabled(false);
        m_slider->setEnabled(false);
        return;
    }
    if (percent != 101 || m_player == nullptr) {
        return;
    }
    qDebug("Init File Succeed");
    const int frames = m_player->GetFrameCount();
    SetSliderQuietly(frames, 0);
    const int64_t totalMs = static_cast<int64_t>(frames) * kPlayFrameMs;
    // Example: totalMs 3,725,000 gives hours 1, minutes 62 - 60 = 2 and seconds 3,725 - 62 × 60 =
    // 5, shown as 01:02:05.
    m_totalHours = static_cast<int>(totalMs / 3600000);
    m_totalMinutes = static_cast<int>(totalMs / 60000 - m_totalHours * 60);
    m_totalSeconds = static_cast<int>(totalMs / 1000 - (totalMs / 60000) * 60);
    ShowTime(0);
    // The window and speed chosen before the file opened are applied, and then the first frame is
    // shown.
    m_player->SetIntegralFrameCount(m_frameTimeMs / kPlayFrameMs);
    m_player->SetPlaySpeed(m_playSpeed);
    m_player->SeekToFrame(0, false);
}

void PclPlayToolbar::MsgPclPlayModeChanged(int mode)
{
    // Live mode enables only Play, Record and the frame-window combo, resets the slider and time
    // label, and drops the player's frames.
    if (mode == PclPlayMode::kLive) {
        SetActionsEnabled(false, true);
        m_ui->comboBox_frame_time->setEnabled(true);
        m_ui->comboBox_frame_speed->setEnabled(false);
        m_slider->setEnabled(false);
        SetSliderQuietly(0, 0);
        m_ui->label_time->setText(QStringLiteral("00:00:00/00:00:00"));
        StatusBarPrinter::PrintLabel2(QString());
        if (m_player != nullptr) {
            m_player->ClearFrames();
        }
        if (m_computePclModule != nullptr) {
            m_computePclModule->SetIntegralFrameCount(m_frameWindow);
        }
    } else if (mode == PclPlayMode::kRecordedFile) {
        // In recorded-file mode every control is on, and the player gets the stored window and
        // speed before InitFile.
        SetActionsEnabled(true, true);
        m_ui->comboBox_frame_time->setEnabled(true);
        m_ui->comboBox_frame_speed->setEnabled(true);
        m_slider->setEnabled(true);
        if (m_player != nullptr) {
            m_player->SetIntegralFrameCount(m_frameTimeMs / kPlayFrameMs);
            m_player->SetPlaySpeed(m_playSpeed);
            m_player->InitFile();
        }
        // The progress slot runs while the dialog is open; it closes itself when indexing ends.
        InitVrkFileDialog dialog;
        ExecProgressDialog(&dialog);
    } else if (mode == PclPlayMode::kCsvFile) {
        SetActionsEnabled(false, false);
        m_ui->comboBox_frame_time->setEnabled(false);
        m_ui->comboBox_frame_speed->setEnabled(false);
        m_slider->setEnabled(false);
        LoadPointFileDialog dialog;
        ExecProgressDialog(&dialog);
    }
}

// The dialog runs modally through PromptSeam, so this call returns only when it closes.
void PclPlayToolbar::ExecProgressDialog(QDialog* dialog)
{
    dialog->setWindowTitle(QStringLiteral("Quend"));
    dialog->setWindowIcon(QIcon(Image("QUEND_PC_logo@256px.png")));
    PromptSeam::ExecDialog(dialog);
}

// Reaching the end toggles Play like a press, which pauses the player and ends a recording.
void PclPlayToolbar::MsgVrkPlayFinishedHandle()
{
    if (m_isPlaying) {
        ActionPlayHandle();
    }
}

// Uses the live branch of ActionPlayHandle, which stops the module and the devices before
// returning.
void PclPlayToolbar::MsgNeedStopSamplingHandle()
{
    if (m_isPlaying) {
        ActionPlayHandle();
    }
}

void PclPlayToolbar::MsgDeviceChangedHandle()
{
    // This only disables; a non-zero count re-enables nothing, which is left to the next mode
    // change.
    if (m_deviceManager != nullptr && m_deviceManager->GetDeviceCount() == 0) {
        m_actionPlay->setEnabled(false);
        m_actionRecord->setEnabled(false);
    }
}

void PclPlayToolbar::MsgCaliStateChangedHandle(bool state)
{
    m_isCalibrating = state;
}

// transport covers the four seek actions, and playRecord covers Play and Record.
void PclPlayToolbar::SetActionsEnabled(bool transport, bool playRecord)
{
    for (QAction* action :
         {m_actionSeekForward, m_actionSeekBack, m_actionGotoEnd, m_actionGotoStart}) {
        action->setEnabled(transport);
    }
    m_actionPlay->setEnabled(playRecord);
    m_actionRecord->setEnabled(playRecord);
}

void PclPlayToolbar::SetPlayIcon()
{
    m_actionPlay->setIcon(
        QIcon(Image(m_isPlaying ? "ic_topbar_medium_stop.png" : "ic_topbar_medium_play.png")));
}

void PclPlayToolbar::SetRecordIcon()
{
    m_actionRecord->setIcon(QIcon(
        Image(m_isRecording ? "ic_topbar_medium_video_on.png" : "ic_topbar_medium_video_off.png")));
}
