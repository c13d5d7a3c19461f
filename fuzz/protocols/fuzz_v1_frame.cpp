// Bytes of a V1 control channel, cut into frames as the V1 receiver does: until the buffer is
// empty or only an incomplete frame is left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocols/v1/Lidar_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> buffer(data, data + size);
    std::vector<uint8_t> payload(kV1MaxPayload);
    int count = static_cast<int>(size);
    while (count > 0) {
        const int before = count;
        V1FrameInfo info;
        const int n = Lidar_protocol::ParseFrame(buffer.data(), count, payload.data(), info);
        if (n < 0 || n > static_cast<int>(kV1MaxPayload) || count < 0 || count > before ||
            (n > 0 && info.payload_len != n)) {
            std::abort();
        }
        if (n == 0 && count == before) {
            break;
        }
    }
    return 0;
}
