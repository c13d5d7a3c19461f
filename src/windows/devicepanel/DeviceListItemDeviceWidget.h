#pragma once

#include <cstdint>

#include <QString>
#include <QWidget>

class ComputePclModule;
class DeviceBase;
class DeviceManager;
class QCheckBox;
class QEvent;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

// The row interface of the device tree: what the tree asks of every top-level row, a sensor's
// or a hub's, when it connects and disconnects devices in batches and decides which rows stay.
// It also carries what both rows do alike: the connect switch and its refusals, the details
// toggle, the state display and the status tip; each row adds its device and its signals.
// GUI thread; the tree owns the rows through its items.
class DeviceListItemDeviceWidget : public QWidget {
    Q_OBJECT

public:
    // Connects the row's device without asking anything (a refused device type excepted);
    // 1 done, -1 not done.
    int Connect();
    // Disconnects the row's device silently; 1 done, -1 not done.
    int Disconnect();
    bool IsConnected() const { return m_isConnected; }
    bool IsConnecting() const { return m_isConnecting; }
    // 1 a sensor row, 2 a hub row.
    virtual int GetRowKind() const = 0;
    // The device's broadcast code.
    QString GetSerial() const { return m_serial; }
    // From a successful connect until the row disconnects or its device loses its heartbeat.
    bool IsOnline() const { return m_isOnline; }

protected:
    // The widgets of a row's form, which both rows name alike.
    struct RowWidgets {
        QCheckBox* showPoints = nullptr;
        QCheckBox* connectSwitch = nullptr;
        QPushButton* more = nullptr;
        QPushButton* less = nullptr;
        QWidget* details = nullptr;
        QLabel* serialLabel = nullptr;
        QLabel* typeLabel = nullptr;
        QLabel* statusLabel = nullptr;
        QLabel* errorCodeLabel = nullptr;
    };
    template <class Form>
    static RowWidgets WidgetsOf(Form& form)
    {
        return RowWidgets{
            form.checkBox_is_show_pcl, form.checkBox_is_connected, form.pushButton_more,
            form.pushButton_less,      form.widget_property,       form.label_device_id,
            form.label_device_type,    form.label_status_info,     form.label_error_code};
    }

    // Listens to the recorder's state; the row calls SetUpRow after its form's setupUi.
    DeviceListItemDeviceWidget(int type, const QString& serial, QTreeWidgetItem* item);
    // Styles the form, writes serial and model and leaves the show-points box ticked but
    // disabled until the device connects.
    void SetUpRow(const RowWidgets& widgets, const QString& typeText);

    // The state report of the row's device: state text, serial-label colour, status code and
    // its tip; a lost heartbeat leaves the row offline.
    void ShowState(int32_t state, int32_t workState, uint32_t statusCode);
    // Shows or hides the details line; the row's height signal follows a change.
    void ShowDetails(bool show);

    // The application's device manager and live point module, or null.
    static DeviceManager* Devices();
    static ComputePclModule* LiveModule();

    const RowWidgets& Widgets() const { return m_widgets; }
    QTreeWidgetItem* Item() const { return m_item; }
    int Type() const { return m_type; }

    bool eventFilter(QObject* obj, QEvent* obj_event) override;

protected slots:
    void on_pushButton_more_clicked();
    void on_pushButton_less_clicked();
    void on_checkBox_is_connected_clicked();
    void on_checkBox_is_show_pcl_clicked();

private slots:
    void MsgRecordStatusChangedHandle(bool status);

private:
    // What each row adds.
    virtual bool IsConnectableType() const = 0;
    // Takes the device just added and listens to its state reports.
    virtual void AttachDevice() = 0;
    virtual const DeviceBase* Device() const = 0;
    virtual QString StatusTip(uint32_t statusCode) const = 0;
    // Shows or hides the points of the row's device(s) as the show-points box was clicked.
    virtual void ShowPoints(bool on) = 0;
    // The row's signals after a connection change. clicked: through the connect switch,
    // otherwise through Connect or Disconnect.
    virtual void ConnectionChanged(bool connected, bool clicked) = 0;
    virtual void HeightChanged() = 0;

    void ShowFirmwareException();
    void ResetStateDisplay();

    RowWidgets m_widgets;
    QString m_serial;
    QString m_statusTip;
    QTreeWidgetItem* m_item = nullptr;
    int m_type = 0;
    bool m_isConnecting = false;
    bool m_isConnected = false;
    bool m_isOnline = false;
};
