#pragma once

#include <QString>

#include "protocols/sdk/sdk_link_records.h"

class DeviceManager;

namespace quend::test {

// The devices' SDK link timing with a handshake deadline a loaded machine keeps: the device
// answers at once, but the link's threads may wait their turn longer than the one tick the
// device allows. Fixtures that connect simulated devices give it to their device manager.
SdkLinkTiming LoadedMachineLinkTiming();

// Waits until discovery has published code, then connects it; true when it is connected.
bool ConnectWhenHeard(DeviceManager& devices, const QString& code, int timeoutMs = 10000);

// Disconnects every connected device (none when devices is null) and deletes the objects let go
// on the way, as a fixture does before it tears the managers down.
void RemoveAllDevices(DeviceManager* devices);

}  // namespace quend::test
