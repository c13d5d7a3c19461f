#pragma once

#include <cstdint>
#include <memory>

#include <QDialog>
#include <QMap>
#include <QSet>
#include <QString>

#include "protocols/sdk/sdk_link_records.h"

class QCheckBox;
class QTimer;
class SdkLidar;

namespace Ui {
class ResetDeviceDialog;
}

// Finds the sensors and hubs on the selected adapter's network by multicast, whatever subnet
// they are configured for, and resets the ticked ones to their default network settings; every
// device whose reset is acknowledged moves to the right-hand list with its kind's default
// address. It talks through an SDK protocol object of its own, independent of the device
// manager. Replies are length-checked before any field is read, and a reset reply counts only
// for a device this dialog asked to reset.
// GUI thread; the main window makes one without parent and shows it application-modally.
class ResetDeviceDialog : public QDialog {
    Q_OBJECT

public:
    // probeWindowMs: how long a search collects replies; shortened by tests only. linkTiming:
    // the clock of the dialog's SDK link, the device's own unless a test gives a longer one.
    explicit ResetDeviceDialog(int probeWindowMs = 1000,
                               const SdkLinkTiming& linkTiming = SdkLinkTiming());
    ~ResetDeviceDialog() override;

    // The row label of a DeviceType; empty for a type that gets no row.
    static QString DeviceLabel(int deviceType);
    // The address a device of this type and broadcast code takes after a reset; empty when
    // the code does not say.
    static QString DefaultAddress(int deviceType, const QString& code);

private slots:
    void on_pushButton_search_clicked();
    void on_pushButton_reset_clicked();
    void MsgSdkAckHandle(uchar cmd_set, uchar cmd_id, unsigned char* data_buf, int data_len);
    void ProbeTimeoutHandle();

private:
    // Binds the multicast sockets to the adapter selected now, when it differs from the one
    // they are bound to.
    void FollowSelectedAdapter();
    void MoveResetDevice(const QString& code);

    std::unique_ptr<Ui::ResetDeviceDialog> m_ui;
    std::unique_ptr<QTimer> m_probeTimer;
    std::unique_ptr<SdkLidar> m_sdk;
    bool m_socketsBound = false;
    uint32_t m_adapterAddress = 0;      // first octet in the most significant byte
    QMap<QString, int> m_foundDevices;  // broadcast code -> DeviceType
    QMap<QString, QCheckBox*> m_deviceRows;
    // Codes asked to reset since the last search; other reset replies are not ours.
    QSet<QString> m_resetRequested;
};
