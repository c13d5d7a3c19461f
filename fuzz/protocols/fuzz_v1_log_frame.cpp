// Bytes of a V1 log channel, cut into log frames one after another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "protocols/v1/Lidar_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A stream without a buffer, like the stack's unopened log file: writes go nowhere.
    std::ostream sink(nullptr);
    Lidar_protocol protocol(nullptr);
    protocol.SetLogStream(&sink);
    std::vector<uint8_t> buffer(data, data + size);
    std::vector<uint8_t> payload(kV1LogMaxPayload);
    int count = static_cast<int>(size);
    while (count > 0) {
        const int before = count;
        uint16_t tag = 0;
        const int n = protocol.ParseLogFrame(buffer.data(), count, payload.data(), tag);
        if (n < 0 || n > static_cast<int>(kV1LogMaxPayload) || count < 0 || count >= before) {
            std::abort();
        }
    }
    return 0;
}
