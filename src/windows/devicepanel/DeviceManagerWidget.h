#pragma once

#include <memory>

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSize>

class DeviceListItemDeviceWidget;
class DeviceProber;
class QAction;
class QMenu;
class QPoint;
class QTreeWidgetItem;
namespace Ui {
class DeviceManagerWidget;
}

// The device tree of the device panel: one row per sensor (sensor view) or per hub with its
// sensors as child rows (hub view), as discovery lists them every 1500 ms; batch connect and
// disconnect, show or hide all points, sort, the counts line and a context menu. The rows do
// the connecting and show the states; the tree decides which rows exist.
// GUI thread. Built without parent; the control centre's stacked widget takes it. Discovery and
// the device manager belong to the application core and outlive the tree.
class DeviceManagerWidget : public QMainWindow {
    Q_OBJECT

public:
    DeviceManagerWidget();
    ~DeviceManagerWidget() override;

    // (primary screen's available width / 100) * 23 by 300.
    QSize sizeHint() const override;

private slots:
    void MsgProbeUpdateHandle();
    void ConnectAllActionHandle();
    void ConnectDeviceContextactionHandle();
    void DisconnectAllAcitonHandle();
    void DisconnectDeviceContextactionHandle();
    void SetAllPclVisibleHandle();
    void SetAllPclInvisibleHandle();
    void SortDevicesActionHandle();
    void on_radioButton_lidar_clicked();
    void on_radioButton_hub_clicked();
    void ShowDeviceManagerMenuHandle(const QPoint& pos);
    void MsgHubLidarChangedHandle();
    void MsgLidarChangedHandle(QTreeWidgetItem* item);
    void MsgHubChangedHandle(QTreeWidgetItem* item);
    void MsgUpdateTreeItemHandle();
    void MsgListenStateChangedHandle();

private:
    void UpdateCountLabel();
    DeviceListItemDeviceWidget* RowOf(QTreeWidgetItem* item) const;
    QList<QPointer<DeviceListItemDeviceWidget>> TopLevelRows() const;
    QList<QPointer<DeviceListItemDeviceWidget>> SelectedRows() const;
    // Connect All and Connect Device; playbackTitle differs between them.
    void ConnectRows(const QList<QPointer<DeviceListItemDeviceWidget>>& rows,
                     const QString& playbackTitle);
    void DisconnectRows(const QList<QPointer<DeviceListItemDeviceWidget>>& rows);
    // Ends the batch: child rows, counts, probe updates again, recompute.
    void FinishBatch();
    void DiscardRow(QTreeWidgetItem* item);
    void SwitchView(int mode);
    void SetPclVisibleAll(bool on);

    bool m_isProbeUpdateAccepted = true;
    int m_connectLimit = 27;
    int m_viewMode = 0;
    std::unique_ptr<Ui::DeviceManagerWidget> m_ui;
    QPointer<DeviceProber> m_prober;
    QMenu* m_contextMenu = nullptr;
    QAction* m_connectDeviceAction = nullptr;
    QAction* m_disconnectDeviceAction = nullptr;
};
