#pragma once

#include <memory>

#include <QPointer>
#include <QString>

#include "windows/devicepanel/DeviceListItemDeviceWidget.h"

class DeviceHub;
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

    int GetRowKind() const override { return 2; }

    // Only while the show-points box is enabled: every child row shows or hides its sensor's
    // points, the hub's box follows, and the frames are recomputed.
    void SetPclVisible(bool on);

signals:
    // The hub's set of sensors may have changed.
    void MsgHubChildLidarChanged(QTreeWidgetItem* father_item);
    void MsgHubChanged(QTreeWidgetItem* item);
    // The row changed its height.
    void MsgUpdate();

private slots:
    void MsgHubLidarChangedHandle();
    void MsgStatusUpdateHandle();

private:
    bool IsConnectableType() const override;
    void AttachDevice() override;
    const DeviceBase* Device() const override;
    QString StatusTip(uint32_t statusCode) const override;
    // Every child row's SetPclVisible with on.
    void ShowPoints(bool on) override;
    void ConnectionChanged(bool connected, bool clicked) override;
    void HeightChanged() override;

    std::unique_ptr<Ui::DeviceListItemHubWidget> m_ui;
    QTreeWidget* m_tree = nullptr;
    QPointer<DeviceHub> m_hub;
};
