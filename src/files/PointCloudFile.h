#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include "files/vrk_format.h"

// Random access to the frames of one recorded file: the device list, the frame duration and an
// index of the frames, built by Parse from the frame headers alone; frames are read on demand.
// One subclass per version. Used by one thread at a time and takes no lock: the owner sets the
// file name and opens the file, then Parse, ReadFrame and GetFrameCount run in the owner's
// worker thread. Created without a parent.
//
// Progress goes out through MsgInitFilePercent: -1 when the file cannot be read (nothing
// follows), 1 to 100 as the index grows (only when the whole percentage grows), 101 when the
// device list and the index are complete. The getters are meaningful only after 101.
class PointCloudFile : public QObject {
    Q_OBJECT

public:
    ~PointCloudFile() override;

    void SetFileName(const QString& fileName);
    QString GetFileName() const { return m_fileName; }
    // Opens the named file read-only; false when it cannot be opened.
    bool OpenFile();
    void CloseFile();
    bool IsOpen() const { return m_file.isOpen(); }

    VrkFileVersion GetVersion() const { return m_version; }
    // Milliseconds per frame; 0 before the parse.
    int32_t GetFrameDuration() const { return m_frameDurationMs; }
    // One entry per device block, in file order; every device index is at most 26.
    const std::vector<VrkDeviceInfo>& GetDeviceList() const { return m_devices; }
    int64_t GetFirstFrameOffset() const { return m_firstFrameOffset; }
    // The index entry of a frame below GetFrameCount().
    const VrkFrameIndexEntry& GetFrameEntry(uint32_t index) const { return m_frames[index]; }
    // How the last parse's frame walk ended.
    VrkWalkEnd GetWalkEnd() const { return m_walkEnd; }

public slots:
    virtual void Parse() = 0;
    // Replaces frame's contents with the whole frame (header included) and returns 1; -1 with
    // frame unchanged when index is not below the frame count, -1 with frame emptied when the
    // file no longer holds the whole frame.
    virtual int ReadFrame(uint32_t index, QByteArray* frame) = 0;
    virtual int GetFrameCount() = 0;

signals:
    void MsgInitFilePercent(int percent);

protected:
    explicit PointCloudFile(VrkFileVersion version);

    // Reads up to size bytes at offset; the count read (0 when the offset cannot be reached).
    size_t ReadAt(int64_t offset, uint8_t* out, size_t size);
    // Indexes the frames from the first-frame offset, reporting progress and then 101.
    void BuildFrameIndex(VrkLayout layout);
    int ReadIndexedFrame(uint32_t index, QByteArray* frame);
    int IndexedFrameCount() const { return static_cast<int>(m_frames.size()); }

    QFile m_file;
    int32_t m_frameDurationMs = 0;
    std::vector<VrkDeviceInfo> m_devices;
    int64_t m_firstFrameOffset = 0;

private:
    const VrkFileVersion m_version;
    QString m_fileName;
    std::vector<VrkFrameIndexEntry> m_frames;
    VrkWalkEnd m_walkEnd = VrkWalkEnd::EndOfFile;
};
