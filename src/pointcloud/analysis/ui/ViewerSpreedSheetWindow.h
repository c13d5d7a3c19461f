#pragma once

#include <memory>

#include <QMainWindow>
#include <QSize>
#include <QVector>

#include "pointcloud/analysis/analyze_pcl.h"

class QAction;
class QMenu;
class QTableView;
class SpreedsheetItemModel;

namespace Ui {
class viewer_spreed_sheet_window;
}

// The spreadsheet dock's content: starts the view's area pick, lists the picked points with the
// chosen groups of record fields, sorts them by a column, shows the statistics of one chosen
// quantity, saves the points as CSV or LAS through the recorder, and clears everything.
// GUI thread; made by the main window without parent and put into its dock.
class ViewerSpreedSheetWindow : public QMainWindow {
    Q_OBJECT

public:
    ViewerSpreedSheetWindow();
    ~ViewerSpreedSheetWindow() override;

    QSize sizeHint() const override;

    // Cancels an area selection in progress (asking again whether picking is allowed), then
    // empties the table and the statistics fields and emits DataClear.
    void ClearData();

signals:
    // 1 asks the view for area picking, 0 ends it.
    void MsgChangeVtkCursorMode(int mode);
    void DataClear();

public slots:
    void MsgAreaPickFinishedHandle();

private slots:
    void on_pushButton_area_pick_clicked();
    void on_pushButton_clear_data_clicked();
    // The button opens its menu; the click itself does nothing.
    void on_pushButton_header_enable_clicked();
    void OnComoboxStatisticItemIndexChanged(int index);
    void OnTableViewHeaderClicked(int index);

    void ActionHeaderPointIndexHandle();
    void ActionHeaderVersionHandle();
    void ActionHeaderSlotIDHandle();
    void ActionHeaderLidarIndexHandle();
    void ActionHeaderRsvdHandle();
    void ActionHeaderErrorCodeHandle();
    void ActionHeaderTimeStampTypeHandle();
    void ActionHeaderDataTypeHandle();
    void ActionHeaderTimestampHandle();
    void ActionHeaderReflectivityHandle();
    void ActionHeaderTagHandle();
    void ActionHeaderPosHandle();
    void ActionHeaderOriXyzHandle();
    void ActionHeaderOriSphericalHandle();
    void ActionSaveasCsvHandle();
    void ActionSaveasLasHandle();

private:
    static constexpr int kColumnGroupCount = 14;

    // Stores whether the group's action is ticked, then rebuilds the columns.
    void ColumnGroupToggled(int group);
    void UpdateColumns();
    // Shows the values of the combo's item; nothing before the first statistics.
    void ShowStatistics(int index);

    std::unique_ptr<Ui::viewer_spreed_sheet_window> m_ui;
    bool m_columnGroups[kColumnGroupCount] = {};
    QMenu* m_headerMenu = nullptr;
    QAction* m_groupActions[kColumnGroupCount] = {};
    QMenu* m_saveMenu = nullptr;
    QAction* m_actionSaveLas = nullptr;
    QAction* m_actionSaveCsv = nullptr;
    QTableView* m_tableView = nullptr;
    SpreedsheetItemModel* m_model = nullptr;
    analyze_pcl::StatisticResultMap m_statistics;
};
