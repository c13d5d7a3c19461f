#pragma once

#include <memory>

#include <QMainWindow>

class TuvPlayer;

namespace Ui {
class VrkManagerWindow;
}

// The content of the "Vrk Manager" dock: the devices of the played recorded file as a tree of
// hubs, groups of sensors whose codes differ only in their last character, and sensors, each
// row with a box that shows or hides its points; below it the number of recorded sensors.
// Rebuilt whenever the player reports a file indexed, emptied when playback ends. GUI thread;
// built without a parent by the main window.
class VrkManagerWindow : public QMainWindow {
    Q_OBJECT

public:
    VrkManagerWindow();
    ~VrkManagerWindow() override;

    // Deletes every row and empties the tree; the label keeps its text.
    void ClearDeviceTree();
    QSize sizeHint() const override;

public slots:
    void MsgVrkInitPercentHandle(int percent);
    void MsgPclPlayModeChangedHandle(int mode);

private:
    void BuildDeviceTree();

    std::unique_ptr<Ui::VrkManagerWindow> m_ui;
    TuvPlayer* m_player = nullptr;
};
