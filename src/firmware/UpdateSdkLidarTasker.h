#pragma once

#include <memory>

#include <QMap>
#include <QString>

#include "firmware/UpdateTasker.h"

class DeviceLidar;
class DeviceManager;
class FirmwarePackageFile;
class SdkLidar;

// Upgrades one SDK sensor (types 6 and 7) from an SDK package over the SDK protocol with
// blocking commands. Made by its handler in the GUI thread, then lives in the handler's worker
// thread and is deleted when that thread finishes; see UpdateTasker for what other threads may
// call.
class UpdateSdkLidarTasker : public UpdateTasker {
    Q_OBJECT

public:
    // Keeps the device's SDK link and wires itself only when code is a connected sensor.
    // devices: where to look it up; null: the application core's device manager.
    explicit UpdateSdkLidarTasker(const QString& code, DeviceManager* devices = nullptr);
    ~UpdateSdkLidarTasker() override;

    // The path for the sensor's type, or empty.
    void SetFirmware(const QMap<int, QString>& paths) override;

public slots:
    void MsgStartUpdateHandle() override;
    void UpdateStatusChangedHandle(UpdateStatusType status);

private:
    bool m_success = false;
    QString m_packagePath;  // guarded by m_inputMutex
    SdkLidar* m_sdk = nullptr;
    std::unique_ptr<FirmwarePackageFile> m_package;
    DeviceLidar* m_device = nullptr;
    int m_deviceType = -1;
    UpdateStatusType m_state{};
};
