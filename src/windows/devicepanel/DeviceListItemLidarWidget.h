#pragma once

#include <memory>

#include <QPointer>
#include <QString>

#include "windows/devicepanel/DeviceListItemDeviceWidget.h"

class DeviceLidar;
class QEvent;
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

    int Connect() override;
    int Disconnect() override;
    bool IsConnected() const override { return m_isConnected; }
    bool IsConnecting() const override { return m_isConnecting; }
    int GetRowKind() const override { return 1; }
    QString GetSerial() const override { return m_serial; }
    bool IsOnline() const override { return m_isOnline; }

    // Only while the show-points box is enabled: ticks it to on and shows or hides the sensor's
    // points, recomputing the frames when sampling is stopped.
    void SetPclVisible(bool on);

signals:
    // The row changed its height.
    void MsgUpdte();
    // The row connected or disconnected its sensor.
    void MsgLidarChanged(QTreeWidgetItem* item);

protected:
    // Shows the status tip while the pointer is over the status code.
    bool eventFilter(QObject* obj, QEvent* obj_event) override;

private slots:
    void on_pushButton_more_clicked();
    void on_pushButton_less_clicked();
    void on_checkBox_is_show_pcl_clicked();
    void on_checkBox_is_connected_clicked();
    void MsgStatusUpdateHandle();
    void MsgRecordStatusChangedHandle(bool status);

private:
    static bool IsConnectableType(int type);
    // Takes the device just added and listens to its state reports.
    void AttachDevice();
    void ShowFirmwareException();
    void ResetStateDisplay();
    void ShowConnectError(int error);
    void ShowDisconnectError(int result, int error);

    std::unique_ptr<Ui::DeviceListItemLidarWidget> m_ui;
    QTreeWidgetItem* m_item = nullptr;
    QString m_serial;
    QString m_statusTip;
    int m_type = 0;
    QPointer<DeviceLidar> m_device;
    bool m_isConnecting = false;
    bool m_isConnected = false;
    bool m_isOnline = false;
};
