#pragma once

#include <memory>

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QString>

class AnnouncementWindow;
class BackGridPropertyDialog;
class ExternalParamWindow;
class Kyt_pcl_visualizer;
class LidarVisualizerWidget;
class OptionsDialog;
class PclPlayToolbar;
class PclPropertyToolbar;
class QAction;
class QActionGroup;
class QCloseEvent;
class QDialog;
class QDockWidget;
class QLabel;
class QMoveEvent;
class QPushButton;
class QToolBar;
class ViewWidget;
class UpdateFirmwareWindow;
class UpdatePointCloudHandler;
class ViewerSpreedSheetWindow;
class VrkManagerWindow;

namespace Ui {
class Kyt_view_mainwindow;
}

// The program's one main window: the 3D view in the centre, the menus, the basic, property and
// play tool bars, the status bar with its two texts and the notice button, the five docks
// (device manager, recorded-file devices, extrinsic tool, spreadsheet, notification centre), the
// floating sensor-model view and the tool dialogs.
// GUI thread. Built once after the application core, without parent; destroyed before the core.
class ViewerMainwindow : public QMainWindow {
    Q_OBJECT

public:
    // Needs the core; managers the core lacks are left alone. Attaches itself to the core's
    // status bar printer as the last step.
    ViewerMainwindow();
    // Deletes the parentless dialogs in a fixed order, those that hold device links first,
    // before the docks and tool bars go with the window's children.
    ~ViewerMainwindow() override;

    // Shows the before-use advice modally unless the operator switched it off.
    void ShowBeforeUseNotice();
    // Opens a recorded file; reports every failure in its own message box and returns in every
    // case.
    void OpenFileByPath(const QString& path);

public slots:
    // Index 1 sets the first status text, 2 the second; any other index is ignored.
    void MsgStatusBarDisplayHandle(int index, QString str);

    void action_menu_tuv_file_handle();
    void action_menu_open_csv_handle();
    void action_menu_open_las_handle();
    void action_menu_save_as_las_handle();
    void action_menu_save_as_csv_handle();
    void action_toolbar_tuv_file_handle();

    void action_menu_online_lidar_handle();
    void action_menu_tools_settings_handle();
    void action_clear_handle();
    void action_exit_handle();
    void action_toolbar_online_lidar_handle();
    void action_grid_map_handle();
    void action_right_view_handle();
    void action_front_view_handle();
    void action_top_view_handle();
    void action_back_view_handle();
    void action_reset_camera_handle();
    void action_grid_property_handle();
    void action_spreed_sheet_handle();
    void action_firmware_update_handle();
    void action_network_adapter_handle();
    void action_toolbar_external_tool_handle();
    void action_file_converter_tool_handle();
    void action_reset_tool_handle();
    void action_options_handle();
    void action_vrk_manager_handle();
    void action_about_handle();
    void action_refresh_network_adapter_handle();
    void action_settings_handle();
    void action_lidar_visualizer_handle();
    void action_quend_viewer_tutorial_handle();

    void DockSpreedSheetVisibleChangedHandle(bool is_visible);
    void DockDeviceManagerVisibleChangedHandle(bool is_visible);
    void DockVrkManagerVisibleChangedHandle(bool is_visible);
    void DockExternalToolVisibleChangedHandle(bool is_visible);
    void DockNoticeCenterVisibleChangedHandle(bool is_visible);

    // Schedules a repaint of the 3D view: one render at the next pass of the event loop.
    void msg_update_vtkwidget_handle();
    // 1: area picking on, cross cursor on the 3D view; 0: off, arrow cursor; others ignored.
    void MsgVtkCursorChangeHandle(int type);
    void MsgPointSizeChangedHandle(int point_size);
    // type: the colour-coding index, 0 solid, 1 reflectivity, 2 sensor id, 3 distance,
    // 4 elevation; only 1, 3 and 4 have a colour bar.
    void MsgColorBarChangedHandle(int type, bool visible);
    void MsgFrameWindowSizeChangedHandle(int size);
    // type 0: distance range, 1: elevation range; others ignored.
    void MsgColorBarRangeChangedHandle(int type, float min, float max);
    // 0 or less: the plain notice image; more: the active one.
    void MsgNoticeCountChangedHandle(int count);
    void OnNoticeCenterButtonClicked();

protected:
    // Writes the whole settings file first, closes the tool dialogs, then lets go of the frame
    // handler, the sensor-model view and the 3D view; a second close deletes nothing again.
    void closeEvent(QCloseEvent* event) override;
    // Acts on events of the 3D view only: F11 switches full view, a resize moves the floating
    // sensor-model view along.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void SetUpForm();
    void SetUpDocks();
    void SetUpView();
    void ConnectActions();
    void ConnectSignals();
    void BuildAdapterMenu();
    // Deletes the frame handler and the visualizer, and the render window leaves the widget;
    // once.
    void ReleaseView();
    // Renders the 3D view at once.
    void Render();
    // Shows or hides a dock from its tool button and follows it with the button's icon.
    void ToggleDock(QDockWidget* dock, bool& isVisible, QAction* action, const QString& onIcon,
                    const QString& offIcon);
    // F11 on the 3D view: only the view (and the open sensor-model view) on a frameless window;
    // again: the bars and the device dock back, the other docks closed.
    void ToggleFullView();
    // Puts the floating sensor-model view at the top-left corner of the 3D view.
    void PlaceLidarVisualizer();
    // True, after the warning, while devices are live: no file may replace them.
    bool RefuseWhileLive();
    // Empties the buffered frames of the live module and the player; the clouds on screen stay.
    void ClearSourceFrames();
    QString StoredOpenFolder() const;
    void RememberOpenFolder(const QString& path);
    // Hands a recorded file to the player and shows its devices; each refusal in its own box.
    void LoadRecordedFile(const QString& path);
    void LoadCsvFile(const QString& path);
    // ext: ".csv" or ".las".
    void SavePointsAs(const QString& ext);

    std::unique_ptr<Ui::Kyt_view_mainwindow> m_ui;

    QLabel* m_labelStatus1 = nullptr;
    QLabel* m_labelStatus2 = nullptr;
    QPushButton* m_pushButtonNotice = nullptr;
    QList<QAction*> m_adapterActions;
    QAction* m_actionRefreshAdapter = nullptr;
    QActionGroup* m_adapterActionGroup = nullptr;
    ViewWidget* m_vtkWidget = nullptr;
    bool m_renderScheduled = false;  // a render of the view waits for the event loop

    bool m_isGridVisible = true;
    bool m_isColorBarVisible = true;
    bool m_isDeviceManagerVisible = true;
    bool m_isVrkManagerVisible = false;
    bool m_isSpreedSheetVisible = false;
    bool m_isExternalToolVisible = false;
    bool m_isFullView = false;
    bool m_isLidarVisualizerVisible = false;
    bool m_isNoticeCenterVisible = false;
    // While calibrating the points take their sensor's colour, which no colour bar explains.
    bool m_isCalibrating = false;
    int m_colorBarType = 0;

    Kyt_pcl_visualizer* m_visualizer = nullptr;
    // Dock contents: children of their docks once put in.
    QWidget* m_controlCenterWindow = nullptr;
    ViewerSpreedSheetWindow* m_spreedSheetWindow = nullptr;
    ExternalParamWindow* m_externalParamWindow = nullptr;
    VrkManagerWindow* m_vrkManagerWindow = nullptr;
    AnnouncementWindow* m_noticeWindow = nullptr;
    // Tool bars: children of the window once added.
    PclPlayToolbar* m_playToolbar = nullptr;
    PclPropertyToolbar* m_propertyToolbar = nullptr;
    // Parentless, owned by the window, deleted in the destructor in this order reversed.
    std::unique_ptr<BackGridPropertyDialog> m_gridDialog;
    std::unique_ptr<UpdateFirmwareWindow> m_firmwareWindow;
    std::unique_ptr<OptionsDialog> m_optionsDialog;
    std::unique_ptr<QDialog> m_aboutDialog;
    std::unique_ptr<QDialog> m_settingsDialog;
    std::unique_ptr<QDialog> m_resetDialog;
    std::unique_ptr<QDialog> m_fileConverterDialog;

    UpdatePointCloudHandler* m_pointCloudHandler = nullptr;
    LidarVisualizerWidget* m_lidarVisualizerWidget = nullptr;
    QDockWidget* m_dockLidarVisualizer = nullptr;
    QRect m_normalGeometry;
};
