/*
 * Records frames of per-device packet records through PclSaver and checks the file it leaves, read
 * back with VrkVer11File. The fixture points the saver at a temporary directory and at a fixed
 * clock, so file names are predictable. Save clears the frame, hands each device's bytes over in
 * device order, and then saves it. Finish asks the saver to stop and waits for
 * MsgRecordFileClosed, whose second argument is the final size. ReadBack parses the file to its
 * end, checks that every frame opens with a 24-byte header of its start offset, end offset and
 * index, and returns what follows each header.
 */
#include "files/PclSaver.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/ByteBuffer.h"
#include "files/PclSaverImpl.h"
#include "files/VrkVer11File.h"
#include "golden_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
// One frame: the packet records each device hands over, device by device.
using Frame = std::vector<Bytes>;

// Builds a device block whose code takes at most 15 characters of code; every device gets the same
// pose and flags, and only its code and index differ.
VrkDeviceInfo Device(const char* code, uint8_t index)
{
    VrkDeviceInfo d;
    std::memcpy(d.lidarCode, code, std::min<size_t>(std::strlen(code), 15));
    d.deviceIndex = index;
    d.deviceType = 1;
    d.extrinsicEnable = 1;
    d.pose = {0.0f, 0.0f, 90.0f, 1.0f, 2.0f, 3.0f};
    return d;
}

// Concatenates the parts in the given order, for example two records into one device's bytes.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class PclSaverTest : public ::testing::Test {
protected:
    PclSaverTest()
    {
        m_saver.SetRecordDirectory(m_dir.path());
        m_saver.SetClock([] { return QDateTime(QDate(2020, 5, 1), QTime(13, 45, 7)); });
    }

    // Each element of frame is one device's bytes, appended in device order; an empty frame saves
    // a frame with nothing appended.
    void Save(const Frame& frame)
    {
        m_saver.ClearFramePackets();
        for (const Bytes& records : frame) {
            ByteBuffer b;
            b.Append(records.data(), records.size());
            m_saver.AppendFramePackets(&b);
            // AppendFramePackets must take the whole buffer and leave it empty.
            EXPECT_EQ(b.GetLength(), 0u);
        }
        m_saver.SaveFrame();
    }

    // Finishes and waits for the file to be closed; its final size.
    qint64 Finish()
    {
        // The spy exists before FinishRecording is called, so a close signalled during that call
        // is still caught.
        QSignalSpy closed(&m_saver, &PclSaver::MsgRecordFileClosed);
        m_saver.FinishRecording();
        EXPECT_TRUE(closed.wait(10000));
        // Gives -1 when no close arrives within ten seconds.
        return closed.isEmpty() ? -1 : closed.at(0).at(1).toLongLong();
    }

    // The payloads of every frame of the file, after its header check.
    std::vector<Bytes> ReadBack(const QString& path, std::vector<VrkDeviceInfo>* devices = nullptr)
    {
        VrkVer11File reader;
        reader.SetFileName(path);
        EXPECT_TRUE(reader.OpenFile());
        reader.Parse();
        EXPECT_EQ(reader.GetWalkEnd(), VrkWalkEnd::EndOfFile);
        std::vector<Bytes> payloads;
        for (int i = 0; i < reader.GetFrameCount(); ++i) {
            QByteArray frame;
            EXPECT_EQ(reader.ReadFrame(static_cast<uint32_t>(i), &frame), 1);
            GoldenBytes header;
            // Three 8-byte values: where the frame starts in the file, where it ends (its start
            // plus the frame's bytes as read, header included), and its index counted from 0.
            header.I64(reader.GetFrameEntry(i).frameOffset)
                .I64(reader.GetFrameEntry(i).frameOffset + frame.size())
                .I64(i);
            EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 24), header.Bytes()) << "frame " << i;
            // The payload is everything after the 24 header bytes, so an empty frame gives an
            // empty payload.
            payloads.emplace_back(frame.begin() + 24, frame.end());
        }
        if (devices != nullptr) {
            *devices = reader.GetDeviceList();
        }
        return payloads;
    }

    QTemporaryDir m_dir;
    PclSaver m_saver;
};

}  // namespace

TEST_F(PclSaverTest, StartOpensAnEmptyFileNamedByTheStartTime)
{
    // A start returns 1 on success, and the file exists at once, named from the clock with a .tmp
    // suffix.
    ASSERT_EQ(m_saver.StartRecording(), 1);
    const QString want = m_dir.path() + "/2020-05-01 13-45-07.tmp";
    EXPECT_EQ(m_saver.GetRecordFileName(), want);
    EXPECT_TRUE(QFileInfo::exists(want));
    EXPECT_EQ(m_saver.GetRecordFileSize(), 0);

    SCOPED_TRACE("stopping before the first frame leaves no file");
    // No frame was saved, so the reported size is 0 and the .tmp file is removed.
    EXPECT_EQ(Finish(), 0);
    EXPECT_FALSE(QFileInfo::exists(want));
    EXPECT_EQ(m_saver.GetRecordFileSize(), 0);
}

TEST_F(PclSaverTest, MissingOrEmptyDirectoryRefusesTheStart)
{
    // A directory that does not exist and an empty path are both refused with -2.
    for (const QString& dir : {m_dir.filePath("missing"), QString()}) {
        SCOPED_TRACE(dir.toStdString());
        m_saver.SetRecordDirectory(dir);
        EXPECT_EQ(m_saver.StartRecording(), -2);
    }
    // Neither refused start leaves a file behind.
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(PclSaverTest, RecordedFramesReadBackByteForByteAndTheSizeIsExact)
{
    const std::vector<VrkDeviceInfo> devices = {Device("SENSOR-A", 0), Device("SENSOR-B", 1)};
    // The second frame has no device bytes at all and the third has an empty first device, so both
    // kinds of empty payload must still be written as frames.
    const std::vector<Frame> frames = {
        {Join({ImuRecord(0, 1), CartesianRecord(0, 10, 20, 30, 40)}), ImuRecord(1, 2)},
        {},  // nothing arrived: an empty frame
        {Bytes(), Join({CartesianRecord(1, -5, 6, -7, 200), ImuRecord(1, 3)})},
        {ImuRecord(0, 4)},
    };
    ASSERT_EQ(m_saver.StartRecording(), 1);
    // The device list is given after the start but before the first frame, which is when the
    // header takes it.
    m_saver.SetDeviceInfoList(devices);
    for (const Frame& f : frames) {
        Save(f);
    }
    size_t payloads = 0;
    std::vector<Bytes> want;
    for (const Frame& f : frames) {
        Bytes joined;
        for (const Bytes& d : f) {
            joined.insert(joined.end(), d.begin(), d.end());
        }
        payloads += joined.size();
        want.push_back(joined);
    }
    const qint64 size = Finish();
    // The size is 29 bytes once, 59 per device and 24 per frame, plus the payloads. Here the
    // payloads are 1405, 0, 1362 and 43 bytes, so the total is 29 + 118 + 96 + 2810 = 3053.
    EXPECT_EQ(size, static_cast<qint64>(29 + 59 * 2 + 24 * frames.size() + payloads));
    // The saver keeps reporting the final size after the file is closed.
    EXPECT_EQ(m_saver.GetRecordFileSize(), size);

    std::vector<VrkDeviceInfo> read;
    EXPECT_EQ(ReadBack(m_saver.GetRecordFileName(), &read), want);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_STREQ(read[1].lidarCode, "SENSOR-B");
    EXPECT_EQ(read[1].deviceIndex, 1);
    // A device's code, index and pose survive the round trip through the header.
    EXPECT_EQ(read[1].pose, devices[1].pose);
}

TEST_F(PclSaverTest, HeaderTakesTheDeviceListOfTheFirstFrame)
{
    ASSERT_EQ(m_saver.StartRecording(), 1);
    m_saver.SetDeviceInfoList({Device("FIRST", 0)});
    Save({ImuRecord(0, 1)});
    ASSERT_GT(Finish(), 0);  // the header is written by now
    const QString path = m_saver.GetRecordFileName();
    // A later list, given after the file is closed, must not reach the written header.
    m_saver.SetDeviceInfoList({Device("LATER", 0), Device("OTHER", 1)});
    std::vector<VrkDeviceInfo> read;
    ReadBack(path, &read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_STREQ(read[0].lidarCode, "FIRST");
}

TEST_F(PclSaverTest, DeviceIndicesInTheFileAreDense)
{
    // The second worker has no device block (a sensor of unknown type): its records would meet
    // no decoder, so they are left out, and the third device's index closes the gap.
    ASSERT_EQ(m_saver.StartRecording(), 1);
    m_saver.SetDeviceInfoList({Device("A", 0), Device("C", 2)});
    Save({ImuRecord(0, 1), ImuRecord(1, 2), ImuRecord(2, 3)});
    ASSERT_GT(Finish(), 0);
    std::vector<VrkDeviceInfo> read;
    EXPECT_EQ(ReadBack(m_saver.GetRecordFileName(), &read),
              std::vector<Bytes>{Join({ImuRecord(0, 1), ImuRecord(1, 3)})});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].deviceIndex, 0);
    EXPECT_EQ(read[1].deviceIndex, 1);
    EXPECT_STREQ(read[1].lidarCode, "C");
    // The one record left out is ImuRecord(1, 2), from the worker without a device block.
    EXPECT_EQ(m_saver.GetDroppedRecordCount(), 1u);
}

TEST_F(PclSaverTest, MoreDevicesThanCanBePlayedBackAreRefused)
{
    // 27 devices are still written. 28 are refused only when the first frame is saved; the start
    // still returns 1.
    for (const size_t count : {size_t{27}, size_t{28}}) {
        SCOPED_TRACE(count);
        std::vector<VrkDeviceInfo> devices;
        for (size_t i = 0; i < count; ++i) {
            devices.push_back(Device("D", static_cast<uint8_t>(i)));
        }
        QSignalSpy failed(&m_saver, &PclSaver::MsgRecordFailed);
        ASSERT_EQ(m_saver.StartRecording(), 1);
        const QString path = m_saver.GetRecordFileName();
        m_saver.SetDeviceInfoList(devices);
        Save({ImuRecord(0, 1)});
        const qint64 size = Finish();
        if (count == 27) {
            // 29 + 59 * 27 + 24 + 43 = 1689 bytes: the header, 27 device blocks and one frame
            // holding a single IMU record.
            EXPECT_EQ(size, static_cast<qint64>(29 + 59 * 27 + 24 + 43));
            EXPECT_TRUE(failed.isEmpty());
            QFile::remove(path);
        } else {
            // The refused recording reports size 0, removes its file and signals TooManyDevices
            // exactly once.
            EXPECT_EQ(size, 0);
            EXPECT_FALSE(QFileInfo::exists(path));
            ASSERT_EQ(failed.size(), 1);
            EXPECT_EQ(failed.at(0).at(0).toInt(), static_cast<int>(RecordFailure::TooManyDevices));
        }
    }
}

TEST_F(PclSaverTest, StartingTwiceInOneSecondKeepsTheEarlierFile)
{
    ASSERT_EQ(m_saver.StartRecording(), 1);
    m_saver.SetDeviceInfoList({Device("A", 0)});
    Save({ImuRecord(0, 1)});
    const qint64 firstSize = Finish();
    const QString first = m_saver.GetRecordFileName();

    ASSERT_EQ(m_saver.StartRecording(), 1);
    // The same clock second gives the same name, so the second file takes a _2 suffix instead of
    // reusing the first one's name.
    EXPECT_EQ(m_saver.GetRecordFileName(), m_dir.path() + "/2020-05-01 13-45-07_2.tmp");
    // The first file keeps the size it was closed with.
    EXPECT_EQ(QFileInfo(first).size(), firstSize);
    Finish();
}

TEST_F(PclSaverTest, RenameNeverReplacesAFileAndFollowsTheLastFrame)
{
    ASSERT_EQ(m_saver.StartRecording(), 1);
    m_saver.SetDeviceInfoList({Device("A", 0)});
    Save({ImuRecord(0, 1)});
    // FinishRecording is not waited for here, yet the rename below must still see the finished
    // file.
    m_saver.FinishRecording();
    const QString tmp = m_saver.GetRecordFileName();
    const QString taken = m_dir.filePath("taken.vrk");
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The rename waits for the frame and the finish asked for before it.
    EXPECT_EQ(m_saver.RenameRecordFile(taken), -1);
    EXPECT_EQ(m_saver.GetRecordFileName(), tmp);
    EXPECT_EQ(QFileInfo(taken).size(), 3);
    // 29 + 59 + 24 + 43 = 155 bytes, so the frame saved before the finish is in the file.
    EXPECT_EQ(QFileInfo(tmp).size(), 29 + 59 + 24 + 43);

    const QString fresh = m_dir.filePath("fresh.vrk");
    // A free name is accepted, the saver reports the new name, and the .tmp file is gone.
    EXPECT_EQ(m_saver.RenameRecordFile(fresh), 1);
    EXPECT_EQ(m_saver.GetRecordFileName(), fresh);
    EXPECT_FALSE(QFileInfo::exists(tmp));
    EXPECT_EQ(ReadBack(fresh).size(), 1u);
}

TEST_F(PclSaverTest, EveryAcceptedFrameIsWrittenWholeEvenWhenTheWriterFallsBehind)
{
    // Saved in a tight loop the writer lags; whatever it cannot queue is dropped whole and
    // counted, and each written frame is exactly one of the frames saved, in order.
    ASSERT_EQ(m_saver.StartRecording(), 1);
    m_saver.SetDeviceInfoList({Device("A", 0), Device("B", 1)});
    const int saved = 200;
    for (int i = 0; i < saved; ++i) {
        Bytes a;
        for (int k = 0; k < 8; ++k) {
            // Each Cartesian record carries its frame i and place k, so a written payload can be
            // matched to the one frame it came from.
            const Bytes r = CartesianRecord(0, i, k, 0, static_cast<uint8_t>(i));
            a.insert(a.end(), r.begin(), r.end());
        }
        Save({a, ImuRecord(1, static_cast<uint8_t>(i))});
    }
    Finish();
    const std::vector<Bytes> payloads = ReadBack(m_saver.GetRecordFileName());
    // Every saved frame is either written, dropped as a frame, or counted as a lock miss; none is
    // written in part.
    EXPECT_EQ(payloads.size() + m_saver.GetDroppedFrameCount() + m_saver.GetLockMissCount(),
              static_cast<size_t>(saved));
    int last = -1;
    for (const Bytes& p : payloads) {
        // Eight 1319-byte Cartesian records and one 43-byte IMU record make 10595 bytes.
        ASSERT_EQ(p.size(), 8u * 1319 + 43);
        const int i = p[8 * 1319 + 19];  // the IMU record's fill names its frame
        // Frame numbers rise strictly, so frames keep their order and none is written twice; 200
        // frames fit in the one byte that names them.
        EXPECT_GT(i, last);
        last = i;
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(Bytes(p.begin() + k * 1319, p.begin() + (k + 1) * 1319),
                      CartesianRecord(0, i, k, 0, static_cast<uint8_t>(i)));
        }
    }
}

TEST_F(PclSaverTest, FullDiskEndsTheRecordingWithAReadableFile)
{
    // A file-size limit makes the disk "full" inside the fourth frame; the process must not be
    // killed by the limit's signal.
    const size_t header = 29 + 59;
    const size_t frame = 24 + 1319;
    // Without ignoring SIGXFSZ, a write past the limit would end the process; with it ignored, the
    // write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    // 88 + 3 * 1343 + 100 = 4217 bytes: three frames fit, and the fourth, which would end at 5460,
    // does not.
    limited.rlim_cur = header + 3 * frame + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    QSignalSpy failed(&m_saver, &PclSaver::MsgRecordFailed);
    ASSERT_EQ(m_saver.StartRecording(), 1);
    m_saver.SetDeviceInfoList({Device("A", 0)});
    for (int i = 0; i < 6; ++i) {
        Save({CartesianRecord(0, i, i, i, static_cast<uint8_t>(i))});
    }
    const qint64 size = Finish();
    // The old limit is put back before any later assertion can return early.
    setrlimit(RLIMIT_FSIZE, &old);

    ASSERT_GE(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toInt(), static_cast<int>(RecordFailure::WriteFailed));
    // The file ends after the third frame at 4117 bytes. None of the fourth frame's bytes remain,
    // though the limit would have allowed 100 more.
    EXPECT_EQ(size, static_cast<qint64>(header + 3 * frame));
    const std::vector<Bytes> payloads = ReadBack(m_saver.GetRecordFileName());
    // The file reads to its end with exactly the three whole frames, in order.
    ASSERT_EQ(payloads.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(payloads[i], CartesianRecord(0, i, i, i, static_cast<uint8_t>(i)));
    }
}

TEST_F(PclSaverTest, SavingNoPointsAsCsvMakesNoFile)
{
    const QString csv = m_dir.filePath("none.csv");
    m_saver.SetCsvFileName(csv);
    // Nothing has been recorded, so the last frame has no points, and SaveLastFrameCsv returns -1
    // without creating the file.
    EXPECT_EQ(m_saver.GetLastFramePointCount(), 0);
    EXPECT_EQ(m_saver.SaveLastFrameCsv(), -1);
    EXPECT_FALSE(QFileInfo::exists(csv));
}
