/*
 * Runs a single Play action whose meaning depends on the core's play mode: in live mode it starts
 * or stops sampling on the devices and the point module, and with a recorded file it plays and
 * pauses the player. The two flags m_sampling and m_playing together choose the icon. A play-mode
 * change to a recorded file pauses the player, sets its frame window and speed, starts reading the
 * file and runs the reading dialog. The player's progress signal then seeks to the first frame
 * once it passes 100.
 */
#include "ui/mainwindow/PclPlayToolbar.h"

#include <QAction>
#include <QIcon>
#include <QStringList>

#include "core/ViewerCore.h"
#include "devices/DeviceManager.h"
#include "files/TuvPlayer.h"
#include "files/ui/InitVrkFileDialog.h"
#include "pointcloud/ComputePclModule.h"
#include "ui/PromptSeam.h"
#include "ui/devicepanel/StartSampleResultDialog.h"

PclPlayToolbar::PclPlayToolbar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("pcl_play_toolbar"));
    setIconSize(QSize(24, 24));
    m_actionPlay = addAction(QStringLiteral("Play"));
    m_actionPlay->setObjectName(QStringLiteral("actionPlay"));
    m_actionPlay->setShortcut(QKeySequence(Qt::Key_Space));
    ShowPlayIcon();
    connect(m_actionPlay, &QAction::triggered, this, &PclPlayToolbar::ActionPlayHandle);
    ViewerCore* core = ViewerCore::GetInstance();
    // At construction the action is enabled only in live mode. A core already in recorded-file
    // mode leaves it disabled until the next mode signal.
    m_actionPlay->setEnabled(core != nullptr && core->GetPlayMode() == PclPlayMode::kLive);
    if (core != nullptr) {
        connect(core, &ViewerCore::MsgPclPlayhModeChanged, this,
                &PclPlayToolbar::MsgPclPlayModeChangedHandle);
    }
    if (core != nullptr && core->GetDeviceManager() != nullptr) {
        connect(core->GetDeviceManager(), &DeviceManager::MsgNeedStopSampling, this,
                &PclPlayToolbar::MsgNeedStopSamplingHandle, Qt::DirectConnection);
    }
    if (TuvPlayer* player = TuvPlayer::GetInstance()) {
        connect(player, &TuvPlayer::MsgInitFilePercent, this,
                &PclPlayToolbar::MsgInitTuvFilePercentHandle);
    }
}

PclPlayToolbar::~PclPlayToolbar() = default;

void PclPlayToolbar::MsgNeedStopSamplingHandle()
{
    if (m_sampling) {
        StopSampling();
    }
}

void PclPlayToolbar::MsgPclPlayModeChangedHandle(int mode)
{
    m_actionPlay->setEnabled(mode == PclPlayMode::kLive || mode == PclPlayMode::kRecordedFile);
    TuvPlayer* player = TuvPlayer::GetInstance();
    if (mode != PclPlayMode::kRecordedFile || player == nullptr) {
        return;
    }
    // A file opened while another played starts paused.
    if (player->IsPlaying()) {
        player->Pause();
    }
    // Resets the flag so that the next Play click plays instead of pausing.
    m_playing = false;
    ShowPlayIcon();
    // The same frame window (2) and speed are set again once reading passes 100.
    player->SetIntegralFrameCount(kFrameWindow);
    player->SetPlaySpeed(1.0f);
    // Reading is started before the dialog runs, so the dialog can follow its progress.
    player->InitFile();
    InitVrkFileDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Quend"));
    if (parentWidget() != nullptr) {
        dialog.setWindowIcon(parentWidget()->windowIcon());
    }
    PromptSeam::ExecDialog(&dialog);
}

void PclPlayToolbar::MsgInitTuvFilePercentHandle(int percent)
{
    TuvPlayer* player = TuvPlayer::GetInstance();
    // Values up to 100 are ignored; only a value above 100 resets the settings and seeks to frame
    // 0.
    if (percent <= 100 || player == nullptr) {
        return;
    }
    player->SetIntegralFrameCount(kFrameWindow);
    player->SetPlaySpeed(1.0f);
    player->SeekToFrame(0, false);
}

void PclPlayToolbar::ActionPlayHandle()
{
    ViewerCore* core = ViewerCore::GetInstance();
    // In recorded-file mode a click only toggles playback, whatever m_sampling says.
    if (core != nullptr && core->GetPlayMode() == PclPlayMode::kRecordedFile) {
        TogglePlayback();
        return;
    }
    if (core == nullptr || core->GetPlayMode() != PclPlayMode::kLive ||
        core->GetDeviceManager() == nullptr) {
        return;
    }
    if (m_sampling) {
        StopSampling();
        return;
    }
    QStringList failedCodes;
    if (core->GetDeviceManager()->SetSampling(true, failedCodes) < 0) {
        // Every device has been stopped again; the dialog says which refused and why.
        StartSampleResultDialog dialog;
        dialog.SetFailedDevices(failedCodes);
        PromptSeam::ExecDialog(&dialog);
        return;
    }
    // The point module is started only after every device accepted, and the flag is set after
    // that.
    if (core->GetComputePclModule() != nullptr) {
        core->GetComputePclModule()->StartSampling();
    }
    m_sampling = true;
    ShowPlayIcon();
}

// Failures reported by the device manager are ignored. The flag is cleared anyway, so the next
// click starts sampling again.
void PclPlayToolbar::StopSampling()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr) {
        if (core->GetPlayMode() == PclPlayMode::kLive && core->GetComputePclModule() != nullptr) {
            core->GetComputePclModule()->StopSampling();
        }
        if (core->GetDeviceManager() != nullptr) {
            QStringList failedCodes;
            core->GetDeviceManager()->SetSampling(false, failedCodes);
        }
    }
    m_sampling = false;
    ShowPlayIcon();
}

void PclPlayToolbar::TogglePlayback()
{
    TuvPlayer* player = TuvPlayer::GetInstance();
    if (player == nullptr) {
        return;
    }
    // With no player the flag and icon stay as they were; otherwise the flag flips before the
    // call.
    m_playing = !m_playing;
    if (m_playing) {
        player->Play();
    } else {
        player->Pause();
    }
    ShowPlayIcon();
}

void PclPlayToolbar::ShowPlayIcon()
{
    // The stop icon shows while either sampling or playback runs.
    m_actionPlay->setIcon(QIcon(
        m_sampling || m_playing ? QStringLiteral(":/Kyt View Resource/ic_topbar_medium_stop.png")
                                : QStringLiteral(":/Kyt View Resource/ic_topbar_medium_play.png")));
}
