/*
 * Shared base of the version readers: it opens the file unbuffered for reading and reads bytes at
 * any offset. It walks the frame headers from the first-frame offset into an index of frame
 * offsets and lengths, reporting progress as it goes and then 101. It reads whole frames back
 * through that index. ReadIndexedFrame depends on the index left by the last BuildFrameIndex.
 */
#include "files/PointCloudFile.h"

PointCloudFile::PointCloudFile(VrkFileVersion version) : QObject(nullptr), m_version(version) {}

PointCloudFile::~PointCloudFile() = default;

void PointCloudFile::SetFileName(const QString& fileName)
{
    m_fileName = fileName;
    m_file.setFileName(fileName);
}

bool PointCloudFile::OpenFile()
{
    // Closing first lets a second call reopen the file with these flags, since opening a device
    // that is already open fails.
    if (m_file.isOpen()) {
        m_file.close();
    }
    // Unbuffered: the index reads a few bytes per frame, and a buffered file would read ahead
    // a whole buffer at every one of them.
    return m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void PointCloudFile::CloseFile()
{
    m_file.close();
}

size_t PointCloudFile::ReadAt(int64_t offset, uint8_t* out, size_t size)
{
    // A negative offset or a failed seek gives 0, the same result callers see from a read that
    // finds nothing.
    if (offset < 0 || !m_file.seek(offset)) {
        return 0;
    }
    // QIODevice::read returns -1 on error; that is mapped to 0 below.
    const qint64 n = m_file.read(reinterpret_cast<char*>(out), static_cast<qint64>(size));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void PointCloudFile::BuildFrameIndex(VrkLayout layout)
{
    m_frames.clear();
    const int64_t fileSize = m_file.size();
    int lastPercent = 0;
    // m_walkEnd keeps how the walk ended, so callers can tell a clean end of file from a walk that
    // stopped early.
    m_walkEnd = WalkVrkFrames(
        [this](int64_t offset, uint8_t* out, size_t size) { return ReadAt(offset, out, size); },
        m_firstFrameOffset, fileSize, layout,
        [&](const VrkFrameIndexEntry& entry) {
            m_frames.push_back(entry);
            const int64_t position = entry.frameOffset + entry.frameLength;
            // Progress is measured at the frame's end, e.g. a frame ending at byte 512 of 1024
            // gives 50.
            const int percent = static_cast<int>(position * 100 / fileSize);
            // Emits only when the whole percentage has grown: after 50, a frame at 50.9 %
            // truncates to 50 and stays silent.
            if (percent - lastPercent >= 1) {
                lastPercent = percent;
                emit MsgInitFilePercent(percent);
            }
            return true;
        });
    // Sent however the walk ended, so listeners always learn that indexing is over.
    emit MsgInitFilePercent(101);
}

int PointCloudFile::ReadIndexedFrame(uint32_t index, QByteArray* frame)
{
    if (frame == nullptr || index >= m_frames.size()) {
        return -1;
    }
    const VrkFrameIndexEntry& entry = m_frames[index];
    // The index caps every frame's length, so this never asks for more than 64 MiB.
    frame->resize(static_cast<int>(entry.frameLength));
    if (ReadAt(entry.frameOffset, reinterpret_cast<uint8_t*>(frame->data()),
               static_cast<size_t>(entry.frameLength)) != static_cast<size_t>(entry.frameLength)) {
        // On a short read the frame is emptied, so no partial frame reaches a decoder.
        frame->clear();
        return -1;
    }
    return 1;
}
