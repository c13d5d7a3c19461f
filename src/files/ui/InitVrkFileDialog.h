#pragma once

#include <memory>

#include <QDialog>

class QCloseEvent;
class QKeyEvent;
class TuvPlayer;

namespace Ui {
class InitVrkFileDialog;
}

// The modal progress of indexing a recorded file that was just opened: "Reading <path>..." with
// a bar, closed by itself when the player reports the file ready (above 100). The operator
// cannot close it while the file is read; after a failure it shows why and can be closed.
// Escape never closes it. GUI thread; built without a parent for one modal run.
class InitVrkFileDialog : public QDialog {
    Q_OBJECT

public:
    InitVrkFileDialog();
    ~InitVrkFileDialog() override;

public slots:
    void MsgInitVrkFilePercentHandle(int percent);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::InitVrkFileDialog> m_ui;
    bool m_closingBlocked = true;
    TuvPlayer* m_player = nullptr;
};
