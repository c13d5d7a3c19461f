// One datagram heard on the SDK discovery port, read as the listener reads it.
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
        ParseSdkBroadcasts(datagram.data(), datagram.size(), 0x7F000002, 65000);
    Check(devices.size() <= size / kSdkBroadcastLength);
    for (const DiscoveredDevice& d : devices) {
        Check(d.code[kBroadcastCodeSize - 1] == '\0');
        Check(d.port == 65000 && d.ip == 0x7F000002 && d.protocol == DeviceProtocol::kSdk);
        Check(d.kind >= DeviceKind::kUnknown && d.kind <= DeviceKind::kHub);
        Check(d.type >= DeviceType::kHub && d.type <= DeviceType::kGorva);
    }
    return 0;
}
