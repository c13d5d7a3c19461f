// The data of one hub acknowledgement about the sensors behind it, read by every reader the
// hub's handler uses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/hub_wire.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// A counted reply holds no more entries than its bytes after the count byte.
size_t Room(size_t size, size_t entrySize)
{
    return size == 0 ? 0 : (size - 1) / entrySize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the reply's size, so that any read past it is caught.
    const std::vector<uint8_t> reply(data, data + size);
    const uint8_t* bytes = reply.data();
    for (const QString& code : ReadHubSubLidarList(bytes, size).keys()) {
        Check(code.size() <= 15);
    }
    Check(static_cast<size_t>(ReadHubSubLidarList(bytes, size).size()) <=
          Room(size, kHubListEntrySize));
    Check(static_cast<size_t>(ReadHubSubLidarStatus(bytes, size).size()) <=
          Room(size, kHubStatusEntrySize));
    Check(static_cast<size_t>(ReadHubSubLidarPoses(bytes, size).size()) <=
          Room(size, kHubPoseEntrySize));
    Check(static_cast<size_t>(ReadHubSubLidarValues(bytes, size).size()) <=
          Room(size, kHubValueEntrySize));
    ReadHubSetResults(bytes, size);
    Check(ReadHubSubLidarConfig(bytes, size).size() <= size / kHubConfigParamHeadSize);
    return 0;
}
