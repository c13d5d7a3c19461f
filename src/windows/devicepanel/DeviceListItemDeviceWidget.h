#pragma once

#include <QString>
#include <QWidget>

// The row interface of the device tree: what the tree asks of every top-level row, a sensor's
// or a hub's, when it connects and disconnects devices in batches and decides which rows stay.
// GUI thread; the tree owns the rows through its items.
class DeviceListItemDeviceWidget : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Connects the row's device without asking anything (a refused device type excepted);
    // 1 done, -1 not done.
    virtual int Connect() = 0;
    // Disconnects the row's device silently; 1 done, -1 not done.
    virtual int Disconnect() = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsConnecting() const = 0;
    // 1 a sensor row, 2 a hub row.
    virtual int GetRowKind() const = 0;
    // The device's broadcast code.
    virtual QString GetSerial() const = 0;
    // From a successful connect until the row disconnects or its device loses its heartbeat.
    virtual bool IsOnline() const = 0;
};
