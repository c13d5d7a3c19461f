#pragma once

#include <memory>

#include "firmware/UpdateDeviceTasker.h"

class DeviceManager;
class FirmwarePackageFile;

// Upgrades one SDK sensor (types 6 and 7) from an SDK package over the SDK protocol with
// blocking commands, in one call chain from the start to the end of the finish. Made by its
// handler in the GUI thread, then lives in the handler's worker thread and is deleted when that
// thread finishes; see UpdateTasker for what other threads may call.
class UpdateSdkLidarTasker : public UpdateDeviceTasker {
    Q_OBJECT

public:
    // Keeps the device's SDK link and wires itself only when code is a connected sensor.
    // devices: where to look it up; null: the application core's device manager.
    explicit UpdateSdkLidarTasker(const QString& code, DeviceManager* devices = nullptr,
                                  const UpdateTiming& timing = UpdateTiming());
    ~UpdateSdkLidarTasker() override;

public slots:
    void UpdateStatusChangedHandle(UpdateStatusType status) override;

protected:
    void PrepareStart() override;

private:
    void OpenPackage();
    void RequestUpgrade();
    void SendData();
    void CompleteTransfer();
    void PollProgress();
    void Finish();

    std::unique_ptr<FirmwarePackageFile> m_package;
    // What the finish needs to know of the sensor's side: whether it took the transfer-complete
    // (from then on it writes its flash) and the last progress it reported (-1: none).
    bool m_transferCompleted = false;
    int m_lastProgress = -1;
};
