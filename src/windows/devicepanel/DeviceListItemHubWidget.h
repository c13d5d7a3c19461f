#pragma once

#include <memory>

#include <QPointer>
#include <QString>

#include "windows/devicepanel/DeviceListItemDeviceWidget.h"

class DeviceHub;
class QEvent;
class QTreeWidget;
class QTreeWidgetItem;
namespace Ui {
class DeviceListItemHubWidget;
}

// The device tree's row of a hub: connects and disconnects the hub through the device manager
// with the hub wording of the boxes, shows the hub's state and status word, and switches the
// points of all its sensors through the child rows under its item.
// GUI thread. Built without parent; the tree owns it through its item. The hub object belongs to
// the device manager and is held only through a guarded pointer.
class DeviceListItemHubWidget : public DeviceListItemDeviceWidget {
    Q_OBJECT

public:
    // Only hub type 0 connects.
    DeviceListItemHubWidget(int type, const QString& serial, QTreeWidgetItem* item,
                            QTreeWidget* tree);
    ~DeviceListItemHubWidget() override;

    int Connect() override;
    int Disconnect() override;
    bool IsConnected() const override { return m_isConnected; }
    bool IsConnecting() const override { return m_isConnecting; }
    int GetRowKind() const override { return 2; }
    QString GetSerial() const override { return m_serial; }
    bool IsOnline() const override { return m_isOnline; }

    // Only while the show-points box is enabled: every child row shows or hides its sensor's
    // points, the hub's box follows, and the frames are recomputed.
    void SetPclVisible(bool on);

signals:
    // The hub's set of sensors may have changed.
    void MsgHubChildLidarChanged(QTreeWidgetItem* father_item);
    void MsgHubChanged(QTreeWidgetItem* item);
    // The row changed its height.
    void MsgUpdate();

protected:
    bool eventFilter(QObject* obj, QEvent* obj_event) override;

private slots:
    void on_checkBox_is_connected_clicked();
    void on_checkBox_is_show_pcl_clicked();
    void on_pushButton_more_clicked();
    void on_pushButton_less_clicked();
    void MsgHubLidarChangedHandle();
    void MsgStatusUpdateHandle();
    void MsgRecordStatusChangedHandle(bool status);

private:
    void AttachHub();
    void ShowFirmwareException();
    void ResetStateDisplay();
    // Every child row's SetPclVisible with on.
    void SetChildrenPclVisible(bool on);

    std::unique_ptr<Ui::DeviceListItemHubWidget> m_ui;
    QString m_serial;
    QString m_statusTip;
    QTreeWidgetItem* m_item = nullptr;
    QTreeWidget* m_tree = nullptr;
    int m_type = 0;
    QPointer<DeviceHub> m_hub;
    bool m_isConnecting = false;
    bool m_isConnected = false;
    bool m_isOnline = false;
};
