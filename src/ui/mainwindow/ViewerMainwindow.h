#pragma once

#include <QMainWindow>
#include <QString>

class AnnouncementWindow;
class ExternalParamWindow;
class Kyt_pcl_visualizer;
class PclPlayToolbar;
class QCloseEvent;
class QDockWidget;
class QLabel;
class QPushButton;
class QVTKOpenGLNativeWidget;
class UpdatePointCloudHandler;
class ViewerSpreedSheetWindow;

// The program's main window, in the least form the rest of the program needs until the main
// window is built: the 3D view in the centre with its visualizer and frame handler, the
// spreadsheet, the extrinsic tool and the notification centre in their docks (hidden at start),
// the status bar with the two texts the status bar printer writes and the notice button that
// shows and hides the notification centre, the before-use advice, opening the recorded file named
// on the command line, and writing the settings file when the window closes. GUI thread. Built
// after the application core, without parent; destroyed before the core.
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
    // 1: area picking on, cross cursor on the 3D view; 0: off, arrow cursor; others ignored.
    void MsgVtkCursorChangeHandle(int type);
    // Repaints the 3D view.
    void msg_update_vtkwidget_handle();
    // The notice button shows its active image while the centre holds notices.
    void MsgNoticeCountChangedHandle(int count);
    // Hides the notification centre when it is on screen; shows and raises it otherwise.
    void OnNoticeCenterButtonClicked();

protected:
    // Writes the whole settings file first, then lets go of the frame handler and the 3D view.
    void closeEvent(QCloseEvent* event) override;

private slots:
    // A spreadsheet hidden while the window is not minimised is cleared.
    void DockSpreedSheetVisibleChangedHandle(bool isVisible);
    void DockNoticeCenterVisibleChangedHandle(bool isVisible);

private:
    void SetUpView();
    // Deletes the frame handler and the visualizer, and the render window leaves the widget;
    // once.
    void ReleaseView();

    QLabel* m_labelStatus1 = nullptr;
    QLabel* m_labelStatus2 = nullptr;
    QPushButton* m_pushButtonNotice = nullptr;
    QVTKOpenGLNativeWidget* m_vtkWidget = nullptr;
    bool m_isSpreedSheetVisible = false;
    bool m_isNoticeCenterVisible = false;
    Kyt_pcl_visualizer* m_visualizer = nullptr;
    ViewerSpreedSheetWindow* m_spreedSheetWindow = nullptr;
    ExternalParamWindow* m_externalParamWindow = nullptr;
    UpdatePointCloudHandler* m_pointCloudHandler = nullptr;
    QDockWidget* m_dockExternalTool = nullptr;
    QDockWidget* m_dockSpreedSheet = nullptr;
    QDockWidget* m_dockNotificationCenter = nullptr;
    AnnouncementWindow* m_noticeWindow = nullptr;
    PclPlayToolbar* m_pclPlayToolbar = nullptr;
};
