/*
 * Runs the checks in a fixed order, and the first failure decides the code: discovery, connection,
 * hub, address clash, then subnet.
 */
#include "add_device_checks.h"

int CheckAddDevice(const QString& code, const AddDeviceFacts& facts)
{
    if (!facts.record) {
        return DeviceManagerError::kNotDiscovered;
    }
    if (facts.connected) {
        return DeviceManagerError::kAlreadyConnected;
    }
    // A connected hub refuses every further device.
    if (facts.hubCount >= 1) {
        return DeviceManagerError::kHubConnected;
    }
    const DeviceEndpoint& self = *facts.record;
    const auto sameEndpoint = [&self](const DeviceEndpoint& other) {
        return other.ip == self.ip && other.port == self.port;
    };
    for (const DeviceEndpoint& other : facts.discovered) {
        if (other.code != code && sameEndpoint(other)) {
            return DeviceManagerError::kAddressConflict;
        }
    }
    for (const DeviceEndpoint& other : facts.connectedDevices) {
        if (other.code != code && sameEndpoint(other)) {
            return DeviceManagerError::kAddressConflict;
        }
    }
    if (!facts.adapter) {
        return DeviceManagerError::kOutsideSubnet;
    }
    const AdapterSubnet& subnet = *facts.adapter;
    if ((subnet.address & subnet.mask) != (self.ip & subnet.mask)) {
        return DeviceManagerError::kOutsideSubnet;
    }
    return DeviceManagerError::kDone;
}
