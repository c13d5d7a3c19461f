#pragma once

#include <memory>

#include <QString>
#include <QToolBar>

class ComputePclModule;
class DeviceManager;
class PclSaver;
class QAction;
class QDialog;
class QSlider;
class TuvPlayer;

namespace Ui {
class play_toolbar_widget;
}

// The operator's transport control for every point source: with live devices it starts and
// stops sampling on all of them; with a recorded file it plays, pauses and seeks through the
// file's 50 ms frames; with either it records into a new file and offers to rename the finished
// file. It also sets how many frames the view integrates and the playback speed. It follows the
// core's play mode, which it reads at every action, and owns no point data.
// GUI thread; built once by the main window without parent. The managers are the core's and
// must outlive the tool bar.
class PclPlayToolbar : public QToolBar {
    Q_OBJECT

public:
    PclPlayToolbar();
    ~PclPlayToolbar() override;

    // Presses Play once when play differs from the playing state; otherwise nothing.
    void SetPlayState(bool play);
    // Sampling runs (live) or playback runs (recorded file).
    bool IsPlaying() const { return m_isPlaying; }
    bool IsRecording() const { return m_isRecording; }
    // Closing the window while recording: stops the recording as the Record action does and
    // gives the file its default ".vrk" name without asking.
    void FinishRecordingOnClose();
    int GetFrameWindow() const { return m_frameWindow; }

signals:
    void MsgSampeStatusChangled(bool sample_status);
    // size in frames.
    void MsgFrameWindowSizeChanged(int size);
    // The operator chose a record folder after the recorder found none; the receiver must have
    // handed it to the recorder when the emission returns, as the start is retried right after.
    void MsgRecordFilePathChanged(QString file_path);

public slots:
    void MsgCaliStateChangedHandle(bool state);
    // Connected directly to the device manager: a removal relies on sampling having stopped
    // when its signal returns.
    void MsgNeedStopSamplingHandle();

private slots:
    void ActionPlayHandle();
    void ActionSeekForwareHandle();
    void ActionSeekBackHandle();
    void ActionGotoEndHandle();
    void ActionGotoStartHandle();
    void ActionRecordHandle();
    void ComboboxFrameTimeIndexChanged(int index);
    void ComboboxFrameSpeedIndexChanged(int index);
    void PlaySliderBarValueChanged(int value);
    void PlaySliderBarPressed();
    void PlaySliderBarReleased();
    void MsgInitTuvFilePercentHandle(int percent);
    void MsgFrameChangedHandle(int index);
    void MsgPclPlayModeChanged(int mode);
    void MsgVrkPlayFinishedHandle();
    void MsgDeviceChangedHandle();
    // The recorder ended a recording by itself (a RecordFailure).
    void MsgRecordFailedHandle(int reason);
    // The recorder closed a record file; a file this tool bar stopped is offered for renaming
    // only now, once nothing writes to it any more.
    void MsgRecordFileClosedHandle(const QString& path, qint64 size);

private:
    void StartRecording();
    // Tells the source to stop handing frames to the recorder; the rename follows the
    // recorder's "file closed".
    void StopRecording();
    void OfferRename(const QString& path);
    // Runs a modal progress dialog of the recorded-file windows under the brand's title and icon.
    void ExecProgressDialog(QDialog* dialog);
    void SetActionsEnabled(bool transport, bool playRecord);
    void SetPlayIcon();
    void SetRecordIcon();
    // Sets the slider without seeking.
    void SetSliderQuietly(int maximum, int value);
    void ShowTime(int value);

    int m_frameWindow = 2;
    int m_totalHours = 0;
    int m_totalMinutes = 0;
    int m_totalSeconds = 0;
    int m_frameTimeMs = 100;
    float m_playSpeed = 1.0f;
    std::unique_ptr<Ui::play_toolbar_widget> m_ui;
    QWidget* m_container = nullptr;
    QAction* m_actionPlay = nullptr;
    QAction* m_actionSeekForward = nullptr;
    QAction* m_actionSeekBack = nullptr;
    QAction* m_actionGotoEnd = nullptr;
    QAction* m_actionGotoStart = nullptr;
    QAction* m_actionRecord = nullptr;
    QSlider* m_slider = nullptr;
    bool m_isPlaying = false;
    bool m_isRecording = false;
    bool m_isCalibrating = false;
    bool m_isSliderReleased = true;
    bool m_sliderFollowsOperator = true;
    // A stopped recording whose file the recorder has not reported closed yet.
    bool m_awaitingRecordClose = false;
    // Why the recorder ended the recording by itself; 0 when it did not.
    int m_recordFailure = 0;
    DeviceManager* m_deviceManager = nullptr;
    ComputePclModule* m_computePclModule = nullptr;
    TuvPlayer* m_player = nullptr;
    PclSaver* m_saver = nullptr;
};
