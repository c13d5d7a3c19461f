#pragma once

#include <QToolBar>

class QAction;

// The play tool bar, in the least form the device panel and playback need until the tool bar is
// built: its Play action starts and stops sampling on every connected device in live play mode
// (a refusal is shown in the sampling-result dialog), it keeps whether it started sampling, and
// stops it when a device is about to go. For a recorded file it has the player index the file
// under the reading dialog, shows the first window, and its Play action plays and pauses.
// GUI thread; built by the main window.
class PclPlayToolbar : public QToolBar {
    Q_OBJECT

public:
    // Connects to the core's device manager and play mode, if the core has them.
    explicit PclPlayToolbar(QWidget* parent = nullptr);
    ~PclPlayToolbar() override;

    bool IsSampling() const { return m_sampling; }
    // Records that sampling was started, as the play button does once it starts sampling.
    void SetSampling(bool on) { m_sampling = on; }

public slots:
    // Connected directly to the device manager: a removal relies on sampling having stopped
    // when its signal returns. Does nothing while the tool bar is not sampling.
    void MsgNeedStopSamplingHandle();
    // Live play mode only: stops sampling when it runs, else starts it on every device.
    void ActionPlayHandle();

private slots:
    // The Play action is enabled in live and recorded-file play modes.
    void MsgPclPlayModeChangedHandle(int mode);
    // Above 100 the file is ready: the first window is shown.
    void MsgInitTuvFilePercentHandle(int percent);

private:
    // Stops the live point module in live play, then every device, and clears the flag.
    void StopSampling();
    void ShowPlayIcon();
    void TogglePlayback();

    static constexpr int kFrameWindow = 2;

    bool m_sampling = false;
    bool m_playing = false;
    QAction* m_actionPlay = nullptr;
};
