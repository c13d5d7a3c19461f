// One datagram heard on the first-generation discovery port, read as the listener reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/broadcast_wire.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the datagram's size, so that any read past it is caught.
    const std::vector<uint8_t> datagram(data, data + size);
    const std::vector<DiscoveredDevice> devices =
        ParseV1Broadcasts(datagram.data(), datagram.size(), 0x7F000002);
    Check(devices.size() <= size / kV1BroadcastLength);
    for (const DiscoveredDevice& d : devices) {
        Check(d.code[kBroadcastCodeSize - 1] == '\0');
        Check(d.ip == 0x7F000002 && d.protocol == DeviceProtocol::kV1);
        Check(d.kind == DeviceKind::kSensor || d.kind == DeviceKind::kHub);
        Check((d.type >= DeviceType::kHub && d.type <= DeviceType::kGorva) ||
              d.type == DeviceType::kUnknownV1);
    }
    return 0;
}
