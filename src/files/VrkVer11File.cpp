/*
 * Reads a version 1.1 recording's header and its device blocks, notes where the frames begin, then
 * builds the frame index that ReadFrame and GetFrameCount answer from, so Parse must run before
 * them.
 */
#include "files/VrkVer11File.h"

#include "core/byte_io.h"

VrkVer11File::VrkVer11File() : PointCloudFile(VrkFileVersion::V11) {}

void VrkVer11File::Parse()
{
    if (!m_file.isOpen()) {
        emit MsgInitFilePercent(-1);
        return;
    }
    uint8_t header[kVrkFileHeaderSize] = {};
    ReadAt(0, header, sizeof header);
    m_frameDurationMs = static_cast<int32_t>(ReadLe32(header + kVrkFrameDurationAt));
    // The device count is a single byte, so at most 255 device blocks are read.
    const size_t count = header[kVrkDeviceCountAt];
    m_devices.clear();
    uint8_t block[kVrkDeviceInfoSize];
    for (size_t i = 0; i < count; ++i) {
        if (ReadAt(kVrkFileHeaderSize + i * kVrkDeviceInfoSize, block, sizeof block) !=
                sizeof block ||
            block[kVrkDeviceIndexAt] > kVrkMaxDeviceIndex) {
            emit MsgInitFilePercent(-1);
            return;
        }
        m_devices.push_back(DecodeVrkDeviceInfo(block));
    }
    // Frames begin right after the last device block: with two devices, at the header size plus
    // twice the block size.
    m_firstFrameOffset =
        static_cast<int64_t>(kVrkFileHeaderSize + kVrkDeviceInfoSize * m_devices.size());
    BuildFrameIndex(VrkLayout::V11);
}

int VrkVer11File::ReadFrame(uint32_t index, QByteArray* frame)
{
    return ReadIndexedFrame(index, frame);
}

int VrkVer11File::GetFrameCount()
{
    return IndexedFrameCount();
}
