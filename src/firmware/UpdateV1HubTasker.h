#pragma once

#include "firmware/UpdateV1ImageTasker.h"

class DeviceManager;

// Upgrades a hub's own firmware (type 0) from a first-generation image over the V1 protocol;
// the MD5 check leads straight to the finish (state 7), which waits longer for the hub to come
// back. Made by its handler in the GUI thread, then lives in the handler's worker thread beside
// the state machine of the sensors behind the hub and is deleted when that thread finishes; see
// UpdateTasker for what other threads may call.
class UpdateV1HubTasker : public UpdateV1ImageTasker {
    Q_OBJECT

public:
    // Keeps the hub's links and wires itself only when code is a connected hub. devices: where
    // to look it up; null: the application core's device manager.
    explicit UpdateV1HubTasker(const QString& code, DeviceManager* devices = nullptr,
                               const UpdateTiming& timing = UpdateTiming());
    ~UpdateV1HubTasker() override;

protected:
    void RunLaterState(int state) override;

private:
    void Finish();
};
