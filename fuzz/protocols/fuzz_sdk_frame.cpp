// One datagram on an SDK command socket: every frame is taken out as the command transport
// does, and each acknowledgement payload goes through the readers of the command set. The
// same bytes are also read as replies of a device's loader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocols/sdk/SdkFrameCodec.h"
#include "protocols/sdk/sdk_command_set.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

void ReadPayload(const uint8_t* payload, size_t size)
{
    ReadSdkReturnCode(payload, size);
    ReadSdkFirmwareTypeText(payload, size);
    if (ReadSdkParamAck(payload, size)) {
        ReadKeyValueParams(payload + 6, size - 6);
    }
}

template <typename Parse>
void Drain(const uint8_t* data, size_t size, int capacity, size_t header_size, Parse parse)
{
    // Exactly the datagram's size, so that any read past it is caught.
    std::vector<uint8_t> buffer(data, data + size);
    std::vector<uint8_t> header(header_size);
    std::vector<uint8_t> payload(static_cast<size_t>(capacity));
    int available = static_cast<int>(size);
    while (available > 0) {
        const int before = available;
        const int n = parse(buffer.data(), available, header.data(), payload.data(), capacity);
        Check(n >= 0 && n <= capacity);
        Check(available >= 0 && available < before);
        ReadPayload(payload.data(), static_cast<size_t>(n));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int capacity : {1500, 16}) {
        Drain(data, size, capacity, kSdkHeaderSize, SdkFrameCodec::ParseFrame);
        Drain(data, size, capacity, SdkFrameCodec::kV1HeaderOutSize, SdkFrameCodec::ParseV1Frame);
    }
    return 0;
}
