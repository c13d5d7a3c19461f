#pragma once

#include <QMap>
#include <QString>

#include "firmware/UpdateDeviceTasker.h"

class DeviceManager;
class UpdateTasker;

// Where the upgrade module learns the connected devices and where its handlers get their state
// machines. This form reads a device manager and makes the real state machines; tests derive
// from it to list devices of their own and hand in scripted state machines.
// GUI thread. The state machines it makes are parentless; their handler owns them.
class UpdateTaskerFactory {
public:
    // devices: null for the application core's device manager, looked up at each call.
    // timing: the waits of every state machine made here.
    explicit UpdateTaskerFactory(DeviceManager* devices = nullptr,
                                 const UpdateTiming& timing = UpdateTiming());
    virtual ~UpdateTaskerFactory();

    // Replaces types' content by the DeviceType of every device connected directly, by code.
    virtual void GetConnectedDevices(QMap<QString, int>& types) const;

    virtual UpdateTasker* CreateV1LidarTasker(const QString& code);
    virtual UpdateTasker* CreateSdkLidarTasker(const QString& code);
    virtual UpdateTasker* CreateV1HubTasker(const QString& code);
    virtual UpdateTasker* CreateV1SubLidarTasker(const QString& hubCode);

private:
    DeviceManager* Devices() const;

    DeviceManager* m_devices = nullptr;
    UpdateTiming m_timing;
};
