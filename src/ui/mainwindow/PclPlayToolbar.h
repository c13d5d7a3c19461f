#pragma once

#include <QToolBar>

// The play tool bar, in the least form the device manager needs until the tool bar is built:
// it keeps whether the tool bar started sampling, and stops it when a device is about to go.
// GUI thread; built by the main window.
class PclPlayToolbar : public QToolBar {
    Q_OBJECT

public:
    // Connects to the core's device manager, if the core has one.
    explicit PclPlayToolbar(QWidget* parent = nullptr);
    ~PclPlayToolbar() override;

    bool IsSampling() const { return m_sampling; }
    // Records that sampling was started, as the play button does once it starts sampling.
    void SetSampling(bool on) { m_sampling = on; }

public slots:
    // Connected directly to the device manager: a removal relies on sampling having stopped
    // when its signal returns. Does nothing while the tool bar is not sampling.
    void MsgNeedStopSamplingHandle();

private:
    // Stops the live point module in live play, then every device, and clears the flag.
    void StopSampling();

    bool m_sampling = false;
};
