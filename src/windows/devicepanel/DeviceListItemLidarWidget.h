#pragma once

#include <memory>

#include <QPointer>
#include <QString>

#include "windows/devicepanel/DeviceListItemDeviceWidget.h"

class DeviceLidar;
class QTreeWidgetItem;
namespace Ui {
class DeviceListItemLidarWidget;
}

// The device tree's row of a sensor connected directly to the PC: its connect switch connects
// and disconnects the sensor through the device manager and reports every refusal in a box; the
// row turns the sensor's state and status word into a state text, a serial-label colour and a
// tool tip; its show-points box switches the sensor's points in the live view.
// GUI thread. Built without parent; the tree makes it its item's widget and owns it. The device
// object belongs to the device manager, which may delete it at any time (a removal made
// elsewhere); the row holds it only through a guarded pointer.
class DeviceListItemLidarWidget : public DeviceListItemDeviceWidget {
    Q_OBJECT

public:
    DeviceListItemLidarWidget(int type, const QString& serial, QTreeWidgetItem* item);
    ~DeviceListItemLidarWidget() override;

    int GetRowKind() const override { return 1; }

    // Only while the show-points box is enabled: ticks it to on and shows or hides the sensor's
    // points, recomputing the frames when sampling is stopped.
    void SetPclVisible(bool on);

signals:
    // The row changed its height.
    void MsgUpdte();
    // The row connected or disconnected its sensor.
    void MsgLidarChanged(QTreeWidgetItem* item);

private slots:
    void MsgStatusUpdateHandle();

private:
    bool IsConnectableType() const override;
    void AttachDevice() override;
    const DeviceBase* Device() const override;
    QString StatusTip(uint32_t statusCode) const override;
    void ShowPoints(bool on) override;
    void ConnectionChanged(bool connected, bool clicked) override;
    void HeightChanged() override;

    std::unique_ptr<Ui::DeviceListItemLidarWidget> m_ui;
    QPointer<DeviceLidar> m_device;
};
