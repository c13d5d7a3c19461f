/*
 * Tests CheckAddDevice, which turns facts about a device to add into one DeviceManagerError code.
 * Those facts are its discovered record, whether it is connected, the hub count, the other
 * discovered and connected devices, and the chosen adapter's subnet. Each case starts from
 * Passing(), which must give kDone, and changes only what it tests. The first test fixes the order
 * in which the checks decide, and the others cover when a shared address is no conflict and how
 * the subnet test masks addresses.
 */
#include "devices/add_device_checks.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // Packs four octets, most significant first, so Ip(192, 168, 1, 50) is 0xC0A80132.
    return (a << 24) | (b << 16) | (c << 8) | d;
}

const QString kCode = QStringLiteral("3GGDJ3300100681");

// A device that passes every check: discovered at 192.168.1.50:65000, the adapter at
// 192.168.1.2/24, nothing else around.
AddDeviceFacts Passing()
{
    AddDeviceFacts f;
    f.record = DeviceEndpoint{kCode, Ip(192, 168, 1, 50), 65000};
    f.discovered = {*f.record};
    f.adapter = AdapterSubnet{Ip(192, 168, 1, 2), Ip(255, 255, 255, 0)};
    return f;
}

}  // namespace

// Each row breaks one check and, from the second on, also every check after it, so the row
// only passes when the checks run in their order.
TEST(AddDeviceChecksTest, FirstFailingCheckDecidesInOrder)
{
    struct Case {
        const char* why;
        AddDeviceFacts facts;
        int want;
    };
    std::vector<Case> cases;
    // Breaks every check from position from onward: 2 adds a hub, 3 adds a discovered device with
    // another code at the record's address and port, and 5 drops the adapter. Position 4, a
    // connected twin, is added by hand in its own case.
    auto breakLater = [](AddDeviceFacts f, int from) {
        if (from <= 2) {
            f.hubCount = 1;
        }
        if (from <= 3) {
            // Reads f.record, so the first case can reset the record only after this call.
            f.discovered.push_back({QStringLiteral("other"), f.record->ip, f.record->port});
        }
        if (from <= 5) {
            f.adapter.reset();
        }
        return f;
    };
    {
        AddDeviceFacts f = breakLater(Passing(), 1);
        // Marking a device connected that was never discovered shows that the not-discovered check
        // is decided first.
        f.record.reset();
        f.connected = true;
        cases.push_back({"not discovered comes first", f, DeviceManagerError::kNotDiscovered});
    }
    {
        AddDeviceFacts f = breakLater(Passing(), 2);
        f.connected = true;
        cases.push_back(
            {"already connected before the hub check", f, DeviceManagerError::kAlreadyConnected});
    }
    cases.push_back(
        {"a hub blocks everything", breakLater(Passing(), 2), DeviceManagerError::kHubConnected});
    cases.push_back({"discovered twin at the same address and port", breakLater(Passing(), 3),
                     DeviceManagerError::kAddressConflict});
    {
        AddDeviceFacts f = breakLater(Passing(), 5);
        // A connected device with another code at the same address and port. Starting at 5 leaves
        // no discovered twin, so only this entry can conflict.
        f.connectedDevices.push_back({QStringLiteral("connected"), Ip(192, 168, 1, 50), 65000});
        cases.push_back({"connected device at the same address and port", f,
                         DeviceManagerError::kAddressConflict});
    }
    cases.push_back({"no adapter selected counts as outside the subnet", breakLater(Passing(), 5),
                     DeviceManagerError::kOutsideSubnet});
    {
        AddDeviceFacts f = Passing();
        f.record->ip = Ip(192, 168, 2, 50);
        cases.push_back({"outside the adapter's subnet", f, DeviceManagerError::kOutsideSubnet});
    }
    cases.push_back({"everything passes", Passing(), DeviceManagerError::kDone});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CheckAddDevice(kCode, c.facts), c.want);
    }
}

TEST(AddDeviceChecksTest, SharedAddressIsNoConflictWithAnotherPortOrWithItself)
{
    struct Case {
        const char* why;
        DeviceEndpoint other;
        bool connected;
    };
    const Case kCases[] = {
        {"discovered, same address, other port",
         {QStringLiteral("b"), Ip(192, 168, 1, 50), 65001},
         false},
        {"connected, same address, other port",
         {QStringLiteral("b"), Ip(192, 168, 1, 50), 65001},
         true},
        {"its own record among the discovered", {kCode, Ip(192, 168, 1, 50), 65000}, false},
        {"its own code among the connected", {kCode, Ip(192, 168, 1, 50), 65000}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        AddDeviceFacts f = Passing();
        (c.connected ? f.connectedDevices : f.discovered).push_back(c.other);
        EXPECT_EQ(CheckAddDevice(kCode, f), DeviceManagerError::kDone);
    }
}

TEST(AddDeviceChecksTest, SubnetTestMasksBothSides)
{
    AddDeviceFacts f = Passing();
    f.adapter = AdapterSubnet{Ip(10, 1, 200, 7), Ip(255, 255, 0, 0)};
    f.record->ip = Ip(10, 1, 3, 4);
    EXPECT_EQ(CheckAddDevice(kCode, f), DeviceManagerError::kDone);
    f.record->ip = Ip(10, 2, 200, 7);
    EXPECT_EQ(CheckAddDevice(kCode, f), DeviceManagerError::kOutsideSubnet);
}
