// A recorded file as the player opens it: the version is recognised, the matching reader parses
// headers, device blocks and the frame index, every indexed frame is read back and walked for
// its packet records, and each frame's payload goes through the recorder's payload filter.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QByteArray>
#include <QString>

#include "files/VrkVer10File.h"
#include "files/VrkVer11File.h"
#include "files/vrk_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // In memory where possible; removed when the run ends. A plain array, so that it outlives
    // every exit handler.
    static char path[256];
    if (path[0] == 0) {
        std::snprintf(path, sizeof path, "%sfuzz_vrk_file.%d.vrk",
                      access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "", static_cast<int>(getpid()));
        std::atexit([] { std::remove(path); });
    }
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    const VrkFileVersion version = RecogniseVrkVersion(data, size);
    std::unique_ptr<PointCloudFile> reader;
    if (version == VrkFileVersion::V11) {
        reader = std::make_unique<VrkVer11File>();
    } else {
        reader = std::make_unique<VrkVer10File>();
    }
    const VrkLayout layout = version == VrkFileVersion::V11 ? VrkLayout::V11 : VrkLayout::V10;
    reader->SetFileName(QString::fromLocal8Bit(path));
    if (!reader->OpenFile()) {
        __builtin_trap();
    }
    reader->Parse();
    for (const VrkDeviceInfo& d : reader->GetDeviceList()) {
        if (d.deviceIndex > kVrkMaxDeviceIndex) {
            __builtin_trap();
        }
    }
    int64_t expectedOffset = reader->GetFirstFrameOffset();
    VrkIndexMap map;
    for (int i = 0; i < 256; ++i) {
        map.fileIndex[i] = static_cast<uint8_t>(i % 3 == 0 ? kVrkNoDevice : i / 3);
    }
    QByteArray frame;
    for (int i = 0; i < reader->GetFrameCount(); ++i) {
        const VrkFrameIndexEntry& e = reader->GetFrameEntry(static_cast<uint32_t>(i));
        if (e.frameOffset != expectedOffset || e.frameLength > kVrkMaxFrameLength ||
            e.frameOffset + e.frameLength > static_cast<int64_t>(size)) {
            __builtin_trap();
        }
        expectedOffset += e.frameLength;
        if (reader->ReadFrame(static_cast<uint32_t>(i), &frame) != 1 ||
            frame.size() != e.frameLength) {
            __builtin_trap();
        }
        uint8_t* bytes = reinterpret_cast<uint8_t*>(frame.data());
        size_t walked = 0;
        WalkVrkPacketRecords(bytes, static_cast<size_t>(frame.size()), layout,
                             [&](const uint8_t*, size_t n, uint8_t) { walked += n; });
        if (walked > static_cast<size_t>(frame.size())) {
            __builtin_trap();
        }
        const size_t header = VrkFrameHeaderSize(layout);
        const VrkPayloadFilter kept =
            FilterVrkPayload(bytes + header, static_cast<size_t>(frame.size()) - header, map);
        if (kept.length + kept.damagedBytes > static_cast<size_t>(frame.size()) - header) {
            __builtin_trap();
        }
    }
    if (reader->ReadFrame(static_cast<uint32_t>(reader->GetFrameCount()), &frame) != -1) {
        __builtin_trap();
    }
    return 0;
}
