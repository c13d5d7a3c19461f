#pragma once

#include <memory>

#include <QWidget>

class DeviceManagerWidget;
namespace Ui {
class ControlCenterWindow;
}

// The device panel that the main window puts into its "Device Manager" dock: a framed stacked
// widget whose one page is the device tree.
// GUI thread; made once by the main window, without parent, and owned by the dock.
class ControlCenterWindow : public QWidget {
    Q_OBJECT

public:
    ControlCenterWindow();
    ~ControlCenterWindow() override;

    DeviceManagerWidget* GetDeviceManagerWidget() const { return m_deviceManagerWidget; }

private:
    std::unique_ptr<Ui::ControlCenterWindow> m_ui;
    DeviceManagerWidget* m_deviceManagerWidget = nullptr;  // owned by the stacked widget
};
