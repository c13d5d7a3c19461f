#pragma once

#include <map>
#include <memory>

#include <QString>
#include <QWidget>

namespace Ui {
class VrkDeviceItemWidget;
}

// One row of the recorded-file device tree: an eye box that shows or hides points, the name
// (a sensor code, a hub code or a group name) and the device type's label. A sensor row
// switches its own device; a hub or group row switches every row below it. The box is disabled
// while a recording runs. GUI thread; built without a parent, owned by the tree's window.
class VrkDeviceItemWidget : public QWidget {
    Q_OBJECT

public:
    VrkDeviceItemWidget(const QString& name, int deviceType);
    ~VrkDeviceItemWidget() override;

    // Replaces an earlier child under the same key. The child is not owned.
    void AddChild(const QString& key, VrkDeviceItemWidget* child);
    void SetDeviceIndex(int index) { m_deviceIndex = index; }
    int GetDeviceIndex() const { return m_deviceIndex; }
    QString GetName() const { return m_name; }
    // Switches the devices below (or its own) and sets the box; does not refresh the view.
    void SetShowPoints(bool show);
    bool IsShowingPoints() const;

public slots:
    void on_checkBox_is_show_pcl_clicked();
    void MsgRecordStatusChangedHandle(bool value);

private:
    std::unique_ptr<Ui::VrkDeviceItemWidget> m_ui;
    QString m_name;
    int m_deviceType = 0;
    int m_deviceIndex = 0;
    std::map<QString, VrkDeviceItemWidget*> m_children;
};
