#pragma once

#include <QMainWindow>
#include <QMap>
#include <QSize>
#include <QString>

#include "core/ExtrinsicPose.h"

class QTableWidget;

// The extrinsic calibration tool, in the least form the point-cloud view needs until the device
// panel is built: the pose table (one row per sensor, the sensor's serial as the row header,
// column 0 "Group", then roll, pitch, yaw in degrees and x, y, z in metres) read by
// GetTableExtrinsics, and the two signals the view listens to. It calibrates nothing yet, so
// the table stays empty and neither signal is emitted by the window itself.
// GUI thread; made by the main window without parent and put into its dock.
class ExternalParamWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ExternalParamWindow(QWidget* parent = nullptr);
    ~ExternalParamWindow() override;

    QSize sizeHint() const override;

    // Fills extrinsics from the table: key = the row's serial, value = the row's cells 1 to 6
    // read as numbers (text that is no number counts as 0); a later row with the same serial
    // replaces an earlier one.
    void GetTableExtrinsics(QMap<QString, ExtrinsicPose>& extrinsics) const;

signals:
    // true when calibration starts, false when it stops.
    void MsgCaliStateChanged(bool state);
    // The poses in the table changed.
    void MsgTableExtrinsicChanged();

private:
    QTableWidget* m_table = nullptr;
};
