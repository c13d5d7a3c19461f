#pragma once

#include <QMainWindow>
#include <QString>

class QCloseEvent;
class QLabel;

// The program's main window, in the least form the rest of the program needs until the main
// window is built: the status bar with the two texts the status bar printer writes, the
// before-use advice, opening the recorded file named on the command line, and writing the
// settings file when the window closes.
// GUI thread. Built after the application core, without parent; destroyed before the core.
class ViewerMainwindow : public QMainWindow {
    Q_OBJECT

public:
    // Attaches itself to the core's status bar printer as the last step.
    ViewerMainwindow();
    ~ViewerMainwindow() override;

    // Shows the before-use advice modally unless the operator switched it off.
    void ShowBeforeUseNotice();
    // Opens a recorded file; reports every failure in its own message box and returns in every
    // case.
    void OpenFileByPath(const QString& path);

public slots:
    // Index 1 sets the first status text, 2 the second; any other index is ignored.
    void MsgStatusBarDisplayHandle(int index, QString str);

protected:
    // Writes the whole settings file first.
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_labelStatus1 = nullptr;
    QLabel* m_labelStatus2 = nullptr;
};
