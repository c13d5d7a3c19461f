#pragma once

#include <QString>

class DeviceManager;

namespace quend::test {

// Waits until discovery has published code, then connects it; true when it is connected.
bool ConnectWhenHeard(DeviceManager& devices, const QString& code, int timeoutMs = 10000);

// Disconnects every connected device (none when devices is null) and deletes the objects let go
// on the way, as a fixture does before it tears the managers down.
void RemoveAllDevices(DeviceManager* devices);

}  // namespace quend::test
