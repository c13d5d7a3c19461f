#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QVector>

// The codes DeviceManager::AddDevice and DeviceManager::RemoveDevice write to their
// out-parameter; the device list panel turns them into messages.
namespace DeviceManagerError {
constexpr int kDone = 0;
constexpr int kAlreadyConnected = 1;
constexpr int kHubConnected = 2;  // nothing else may be connected
constexpr int kNotDiscovered = 3;
constexpr int kOutsideSubnet = 4;    // of the selected network adapter
constexpr int kLinkFailed = 5;       // connecting (add) or disconnecting (remove) failed
constexpr int kAddressConflict = 6;  // another device has the same address and command port
constexpr int kUpgrading = 7;
constexpr int kCalibrating = 8;
constexpr int kUnknownKind = 255;
}  // namespace DeviceManagerError

// A device as the checks see it: its address (first octet most significant) and command port.
struct DeviceEndpoint {
    QString code;
    uint32_t ip = 0;
    uint16_t port = 0;
};

// The selected network adapter: its address and subnet mask as numbers.
struct AdapterSubnet {
    uint32_t address = 0;
    uint32_t mask = 0;
};

// What AddDevice has found out before it creates anything.
struct AddDeviceFacts {
    std::optional<DeviceEndpoint> record;  // the code's discovery record, if published
    bool connected = false;                // the code is in the device map
    int hubCount = 0;
    QVector<DeviceEndpoint> discovered;        // the published records, in list order
    QVector<DeviceEndpoint> connectedDevices;  // the device map, in map order
    std::optional<AdapterSubnet> adapter;      // none when no adapter is selected
};

// Runs AddDevice's checks in their order and returns the first failure's code, or kDone when
// the device may be created and connected. Records with the code itself are never conflicts.
// Without a selected adapter there is no subnet to test against, so the device counts as
// outside it.
int CheckAddDevice(const QString& code, const AddDeviceFacts& facts);
