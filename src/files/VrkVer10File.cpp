/*
 * Reads a version 1.0 file's header, device blocks and first frame position, then indexes its
 * frames. Parse picks the offset of the device count by the header variant and decodes one block
 * per device. It reports -1 through MsgInitFilePercent on a closed file, a short read or a device
 * index above the maximum. Frame reads and the frame count come from the index built at the end of
 * Parse.
 */
#include "files/VrkVer10File.h"

#include "core/byte_io.h"

VrkVer10File::VrkVer10File() : PointCloudFile(VrkFileVersion::V10) {}

void VrkVer10File::Parse()
{
    if (!m_file.isOpen()) {
        emit MsgInitFilePercent(-1);
        return;
    }
    uint8_t header[kVrk10TuvHeaderSize] = {};
    ReadAt(0, header, sizeof header);
    const bool tuv = IsVrkTuvSignature(header, sizeof header);
    const size_t countAt = tuv ? kVrk10TuvDeviceCountAt : kVrk10QuendDeviceCountAt;
    uint8_t count = 0;
    if (ReadAt(static_cast<int64_t>(countAt), &count, 1) != 1) {
        emit MsgInitFilePercent(-1);
        return;
    }
    m_devices.clear();
    uint8_t block[kVrk10DeviceBlockSize];
    for (size_t i = 0; i < count; ++i) {
        if (ReadAt(static_cast<int64_t>(countAt + 1 + i * kVrk10DeviceBlockSize), block,
                   sizeof block) != sizeof block ||
            block[kVrkDeviceIndexAt] > kVrkMaxDeviceIndex) {
            emit MsgInitFilePercent(-1);
            return;
        }
        m_devices.push_back(DecodeVrk10DeviceBlock(block));
    }
    m_frameDurationMs = static_cast<int32_t>(kVrkFrameDurationMs);
    m_firstFrameOffset =
        tuv ? static_cast<int64_t>(ReadLe32(header + kVrk10TuvFirstFrameAt))
            : static_cast<int64_t>(countAt + 1 + kVrk10DeviceBlockSize * m_devices.size());
    BuildFrameIndex(VrkLayout::V10);
}

int VrkVer10File::ReadFrame(uint32_t index, QByteArray* frame)
{
    return ReadIndexedFrame(index, frame);
}

int VrkVer10File::GetFrameCount()
{
    return IndexedFrameCount();
}
