#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QMainWindow>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include "core/ExtrinsicPose.h"

class NoFocusDelegate;
class QTableWidgetItem;

namespace Ui {
class ExternalParamWindow;
}

// The extrinsic calibration tool. Outside calibration its table is empty and only the
// calibration switch works. While calibrating it shows one row per shown sensor (the serial as
// row header; column 0 "Group", then roll, pitch, yaw in degrees and x, y, z in metres), lets
// the operator change the poses by typing or with a coarse and a fine dial while the 3D view
// shows each sensor's recent points placed by the table, keeps an undo history, reads the poses
// from the devices, writes them back (Apply) and loads and saves them as XML files.
//
// The undo history holds snapshots keyed by serial and starts over, with the table as built, at
// every rebuild of the table (calibration start, Read From Device, Load From File), so an undo
// never moves one sensor's pose onto another row.
//
// GUI thread; made by the main window without parent and put into its dock. Device reads and
// writes block the GUI thread until the devices answer or time out.
class ExternalParamWindow : public QMainWindow {
    Q_OBJECT

public:
    // Where the table's poses go for the sensor-model view. That view's manager needs the 3D
    // libraries, which this window's library does without, so the program hands the window the
    // way to it.
    using ModelPoseSink = std::function<void(const QMap<QString, ExtrinsicPose>&)>;

    explicit ExternalParamWindow(QWidget* parent = nullptr);
    ~ExternalParamWindow() override;

    QSize sizeHint() const override;

    // For every window made later and those that exist; an empty sink drops the poses.
    static void SetModelPoseSink(ModelPoseSink sink);

    // Ends calibration as the calibration switch does; nothing when not calibrating.
    void StopCalibration();
    bool IsCalibrating() const { return m_calibrating; }

    // Fills extrinsics from the table: key = the row's serial, value = the row's cells 1 to 6
    // read as numbers (text that is no number counts as 0); a later row with the same serial
    // replaces an earlier one.
    void GetTableExtrinsics(QMap<QString, ExtrinsicPose>& extrinsics) const;

    // value with exactly decimals decimals, then the fraction's trailing zeros cut, and the
    // point too when nothing is left after it ("-0" stays).
    static QString FormatValue(double value, int decimals);

    // 1 and the table rebuilt from the file; -1 with the table unchanged when the path names
    // no ".xml" file, the file cannot be read or is no whole, valid extrinsic document.
    int ReadExtrinsicFile(const QString& path);
    // 1 once the whole file is written; -1 when it cannot be opened or written.
    int WriteExtrinsicFile(const QString& path, const QMap<QString, ExtrinsicPose>& extrinsics);

signals:
    // true when calibration starts, false when it stops.
    void MsgCaliStateChanged(bool state);
    // The poses in the table changed by an edit, a dial, an undo or redo, or a rebuild from a
    // device read or a file.
    void MsgTableExtrinsicChanged();

private slots:
    void dial_coarse_valueChanged(int value);
    void dial_fine_valueChanged(int value);
    void tablewidget_item_changed(QTableWidgetItem* item);
    void tablewidget_item_selection_changed();
    void tablewidget_cell_clicked(int row, int col);
    void on_pushButton_apply_clicked();
    void on_tableWidget_itemSelectionChanged();
    void action_cali_control_triggered_handle();
    void action_refresh_devices_triggered_handle();
    void action_clear_params_triggered_handle();
    void action_revoke_triggered_handle();
    void action_redo_triggered_handle();
    void action_read_from_device_triggered_handle();
    void action_load_from_file_triggered_handle();
    void action_save_as_triggered_handle();

private:
    using RowValues = std::array<float, 6>;
    using Snapshot = QMap<QString, RowValues>;
    enum class TableBuilder : int32_t { CalibrationStart, DeviceRead, FileLoad };

    int StartCalibration();
    void SetCalibrationWidgetsEnabled(bool on);
    void BuildTable(const QMap<QString, ExtrinsicPose>& poses, TableBuilder builder);
    void ClearTable();
    QString RowSerial(int row) const;
    RowValues RowNumbers(int row) const;
    void TakeBaseValues();
    void DialStep(int coarse, int fine);
    void SetDialsFor(int column, bool editForm);
    void ZeroDials();
    Snapshot TableSnapshot() const;
    void RecordSnapshot();
    // Empties the history and records the table as it now is as its first snapshot.
    void RestartHistory();
    void ShowSnapshot(int index);
    // The sensor-model view and the 3D view follow the table.
    void PublishTable();

    std::unique_ptr<Ui::ExternalParamWindow> m_ui;
    NoFocusDelegate* m_delegate = nullptr;
    bool m_calibrating = false;
    int m_historyLimit = 50;
    int m_historyCursor = 0;
    QVector<RowValues> m_baseValues;
    QStringList m_groupList;
    QVector<Snapshot> m_history;
    // The handlers that stand for disconnected slots while the window writes the table, moves
    // the dials or changes the selection itself.
    bool m_itemChangedSuspended = false;
    bool m_dialsSuspended = false;
    bool m_selectionSuspended = false;
};
