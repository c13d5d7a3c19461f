#pragma once

#include "firmware/UpdateV1ImageTasker.h"

class DeviceLidar;
class DeviceManager;

// Upgrades one first-generation sensor (types 1 to 3) from a first-generation image over the
// V1 protocol; after the MD5 check the restarted sensor's start-up is followed (state 7) before
// the finish (state 8). Made by its handler in the GUI thread, then lives in the handler's
// worker thread and is deleted when that thread finishes; see UpdateTasker for what other
// threads may call.
class UpdateV1LidarTasker : public UpdateV1ImageTasker {
    Q_OBJECT

public:
    // Keeps the device's links and wires itself only when code is a connected sensor. devices:
    // where to look it up; null: the application core's device manager.
    explicit UpdateV1LidarTasker(const QString& code, DeviceManager* devices = nullptr,
                                 const UpdateTiming& timing = UpdateTiming());
    ~UpdateV1LidarTasker() override;

protected:
    void RunLaterState(int state) override;

private:
    void CheckStartup();
    void Finish();

    DeviceLidar* m_lidar = nullptr;
};
