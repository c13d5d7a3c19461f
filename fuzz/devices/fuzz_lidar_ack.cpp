// The data of one sensor acknowledgement, read by every reader the sensor's handler uses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devices/lidar_ack.h"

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
    // Exactly the reply's size, so that any read past it is caught.
    const std::vector<uint8_t> reply(data, data + size);
    const uint8_t* bytes = reply.data();
    Check(ReadLidarHeartbeat(bytes, size).has_value() == (size >= kLidarHeartbeatDataSize));
    Check(ReadLidarFirmwareVersion(bytes, size).has_value() == (size >= kLidarDeviceInfoDataSize));
    if (const auto e = ReadLidarExtrinsics(bytes, size)) {
        Check(size >= kLidarExtrinsicsDataSize);
        PoseToExtrinsics(ExtrinsicsToPose(*e));
    }
    // A short reply counts the bytes it lacks as 0, an empty one all of them.
    Check(ReadLidarIpInfo(bytes, size).has_value());
    size_t walked = 3;
    for (const KeyValueParam& param : WalkConfigParamReply(bytes, size)) {
        walked += 4 + param.value.size();
    }
    Check(walked <= size || size < 3);
    const FirmwareTypeInfo info = ParseFirmwareTypeText(bytes, size);
    Check(info.wellFormed || info.pairs.isEmpty());
    Check(ReadLidarExceptionStatus(bytes, size).has_value() ==
          (size == kLidarExceptionPayloadSize));
    return 0;
}
