// A pull of point bytes as a sensor's stack hands it over: walked and decoded the way the live
// worker does, with the colour mode and tag filter taken from the first input byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ExtrinsicTransform.h"
#include "points/LidarColorCoding.h"
#include "points/point_decoding.h"
#include "points/point_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static ExtrinsicTransform transform = [] {
        ExtrinsicTransform t;
        t.Set({10.0f, -20.0f, 30.0f, 1.0f, 2.0f, 3.0f});
        return t;
    }();
    LidarColorCoding coding;
    coding.SetColorMode(static_cast<ColorCodingMode>(1 + data[0] % 7));
    PointDecodeSettings settings;
    settings.transform = &transform;
    settings.colors = coding.LoadSettings();
    settings.tagFilter = data[0] >> 4;
    std::vector<PclPointDetail> records;
    DisplayCloud cloud;
    std::vector<int32_t> indices;
    ColorRgb colour;
    const size_t walked = WalkPointStream(data + 1, size - 1, [&](const uint8_t* p, size_t n) {
        const size_t returns =
            DecodePointPacket(p, n, settings, colour, {&records, &cloud, &indices});
        if (returns != PointPacketReturnCount(p[kPacketDataTypeAt])) {
            __builtin_trap();
        }
    });
    if (walked > size - 1 || cloud.size() != indices.size() || cloud.size() > records.size()) {
        __builtin_trap();
    }
    return 0;
}
