#pragma once

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

class DeviceHub;
class QEvent;
class QTreeWidgetItem;
namespace Ui {
class DeviceListItemChildLidarWidget;
}

// The row of one sensor behind a connected hub: its model, state and status word as the hub
// reports them, and a show-points box for the sensor's points. It has no connect switch.
// GUI thread. Built without parent; the tree owns it through the child item and rebuilds all
// child rows whenever the connected devices change. The hub object belongs to the device
// manager and is held only through a guarded pointer.
class DeviceListItemChildLidarWidget : public QWidget {
    Q_OBJECT

public:
    DeviceListItemChildLidarWidget(const QString& hubSerial, const QString& serial,
                                   QTreeWidgetItem* item);
    ~DeviceListItemChildLidarWidget() override;

    // Opens the status line, as the more button does.
    void ExpandDetails();
    // Only while the show-points box is enabled: ticks it to on and shows or hides the sensor's
    // points; the hub row recomputes once for all its children.
    void SetPclVisible(bool on);

signals:
    // The row changed its height.
    void MsgItemResize();

protected:
    bool eventFilter(QObject* obj, QEvent* obj_event) override;

private slots:
    void on_checkBox_is_show_pcl_clicked();
    void on_pushButton_more_clicked();
    void on_pushButton_less_clicked();
    void MsgChildLidarStatusUpdateHandle();
    void MsgRecordStatusChangedHandle(bool status);

private:
    std::unique_ptr<Ui::DeviceListItemChildLidarWidget> m_ui;
    QTreeWidgetItem* m_item = nullptr;
    QString m_serial;
    QString m_hubSerial;
    QString m_statusTip;
    QPointer<DeviceHub> m_hub;
};
