#pragma once

#include <QDialog>

// The dialog in which the operator configures the connected devices: a tree of the connected
// sensors and hubs (with the sensors behind each hub) beside the settings page of the device
// selected, one page per device, created on its first selection and kept while the device
// stays. Follows the device manager's changes also while hidden. GUI thread.
class DeviceSettingsDialog : public QDialog {
    Q_OBJECT

public:
    DeviceSettingsDialog();
    ~DeviceSettingsDialog() override;

    // Rebuilds the tree and re-selects the item selected before; run before each showing. The
    // dialog then grows, as far as its screen allows, to show the largest page form whole.
    void Refresh();

private:
    class Internal;
    Internal* m_internal;
};
