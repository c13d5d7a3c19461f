#include "files/ConvertOperator.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include <QFileInfo>

#include "core/byte_io.h"
#include "files/csv_format.h"
#include "files/las_format.h"
#include "files/parallel_jobs.h"
#include "points/point_packet.h"

namespace {

// Rows are checked against the flush size after each one; the spare room holds the row that
// crosses it.
constexpr size_t kCsvFlushAt = 0x100000;
constexpr size_t kCsvBufferSize = 0x108000;
constexpr size_t kLasBufferSize = 0x100000;
static_assert(kCsvBufferSize - kCsvFlushAt >= kCsvMaxRowSize, "a row always fits behind a check");

constexpr size_t kVrk10PointsPerRecord = 100;
constexpr size_t kVrk10PointSize = 13;
static_assert(kVrkRecordHeaderSize + kVrk10PointsPerRecord * kVrk10PointSize ==
                  kVrk10PacketRecordSize,
              "a 1.0 record is its header and 100 points");
// The four bytes behind the 32-bit packet count, which a 1.0 frame holds as zeros.
constexpr size_t kVrk10PacketCountHighAt = kVrk10PacketCountAt + 4;

// The same file under two names (links and relative paths resolved); a target that does not
// exist yet has no canonical path and is never the source.
bool IsSameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The bytes read at offset, 0 when none can be.
size_t ReadFrom(QFile& file, int64_t offset, uint8_t* out, size_t size)
{
    if (offset < 0 || !file.isOpen() || !file.seek(offset)) {
        return 0;
    }
    const qint64 n = file.read(reinterpret_cast<char*>(out), static_cast<qint64>(size));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

PclPointDetail HeaderFields(const uint8_t* record)
{
    PclPointDetail p;
    const uint8_t* h = record + kVrkRecordIndexAt + 1;
    p.version = h[kPacketVersionAt];
    p.slot = h[kPacketSlotAt];
    p.lidar_id = h[kPacketLidarIdAt];
    p.reserved = h[kPacketReservedAt];
    p.error_code = ReadLe32(h + kPacketErrorCodeAt);
    p.timestamp_type = h[kPacketTimestampTypeAt];
    p.data_type = h[kPacketDataTypeAt];
    std::memcpy(p.timestamp, h + kPacketTimestampAt, kPacketTimestampSize);
    return p;
}

// Cartesian rows carry the written coordinates in millimetres as their raw values (only CSV
// rows show them).
void SetCartesianOri(PclPointDetail& p)
{
    p.ori_x = MetresToMillimetres(p.x);
    p.ori_y = MetresToMillimetres(p.y);
    p.ori_z = MetresToMillimetres(p.z);
}

}  // namespace

// Where converted points go: the run's own buffer, which is written out whenever it is full,
// or the output of one frame converted beside others, which grows to hold the whole frame.
struct ConvertOperator::Output {
    Output(size_t size, bool flushes) : buffer(size), flushes(flushes) {}
    void Reset(uint64_t pointLimit)
    {
        fill = 0;
        bounds = LasBounds();
        points = 0;
        limit = pointLimit;
        unconverted = 0;
        limitReached = false;
    }
    // Room for one more row or record behind the fill.
    uint8_t* Room(size_t size)
    {
        if (buffer.size() < fill + size) {
            buffer.resize(std::max(buffer.size() * 2, fill + size));
        }
        return buffer.data() + fill;
    }

    std::vector<uint8_t> buffer;
    const bool flushes;
    size_t fill = 0;
    LasBounds bounds;
    uint64_t points = 0;
    uint64_t limit = kConvertMaxPointCount;
    // Records left out because their data type, length or device index cannot be converted.
    uint64_t unconverted = 0;
    // A point was left out at the point limit.
    bool limitReached = false;
};

struct ConvertOperator::FrameJob {
    std::vector<uint8_t> frame;
    bool read = false;  // the frame was read whole
    Output out{0, false};
};

namespace {

// Frames up to this size convert side by side, a round at most this many bytes of them at a
// time (CSV rows take several times the bytes of their points, LAS records about twice);
// larger frames convert one at a time into the run's buffer, so the memory a run takes does
// not depend on the file.
constexpr int64_t kRoundFrameMax = int64_t{1} << 20;
constexpr int64_t kCsvRoundBytes = int64_t{4} << 20;
constexpr int64_t kLasRoundBytes = int64_t{8} << 20;
constexpr size_t kRoundFramesMax = 32;
// A frame's output is kept for the next round up to this size and given back above it, so
// what the rounds keep stays small whatever frames went before.
constexpr size_t kKeepBytes = size_t{2} << 20;

// The fewest bytes any record the converter converts spends on one point, rounded down: a 1.0
// record, or a 1.1 record of any data type with points. Every record is then at least its
// points times this long, so a frame holds at most its length over this many points.
constexpr int64_t MinRecordBytesPerPoint()
{
    size_t least = kVrk10PacketRecordSize / kVrk10PointsPerRecord;
    for (size_t type = 0; type < kPointDataTypeCount; ++type) {
        const size_t points = PointPacketReturnCount(static_cast<uint8_t>(type));
        if (points > 0) {
            least = std::min(least, VrkRecordSize(static_cast<uint8_t>(type)) / points);
        }
    }
    return static_cast<int64_t>(least);
}
constexpr int64_t kMinPointBytes = MinRecordBytesPerPoint();
static_assert(kMinPointBytes > 0, "a record holds no more points than bytes");

constexpr unsigned kMaxThreads = 8;

// One core is left to the writer thread where there are more than two.
unsigned ConvertThreads()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min(cores > 2 ? cores - 1 : cores, kMaxThreads);
}

}  // namespace

ConvertOperator::ConvertOperator(VrkLayout layout, ConvertType format)
    : QObject(nullptr),
      m_layout(layout),
      m_format(format),
      m_out(new Output(format == ConvertType::Csv ? kCsvBufferSize : kLasBufferSize, true))
{
}

ConvertOperator::~ConvertOperator() = default;

void ConvertOperator::SetRequest(const ConvertRequest& request)
{
    m_sourcePath = request.sourcePath;
    m_targetPath = request.targetPath;
    m_pointLimit = request.pointLimit;
    m_threads = request.threads;
}

void ConvertOperator::RunSteps()
{
    m_targetCreated = false;
    const int parsed = ParseSource();
    if (parsed == -2) {
        m_result = static_cast<int>(ConvertResult::SourceNotOpened);
    } else if (parsed < 0) {
        m_result = static_cast<int>(ConvertResult::NotConvertible);
    } else {
        const int converted = ConvertFrames();
        switch (converted) {
            case 1:
                m_result = static_cast<int>(m_tailDamaged || m_out->unconverted > 0
                                                ? ConvertResult::SourceDamaged
                                                : ConvertResult::Succeeded);
                break;
            case 0:
                m_result = static_cast<int>(ConvertResult::Stopped);
                break;
            case -1:
                m_result = static_cast<int>(ConvertResult::SourceDamaged);
                break;
            case -3:
                m_result = static_cast<int>(ConvertResult::TooManyPoints);
                break;
            default:
                m_result = static_cast<int>(ConvertResult::TargetNotOpened);
                break;
        }
        m_targetFile.close();
        // Only whole files stay: a run that ends early leaves no file with a missing header
        // or a cut row behind.
        const bool complete = converted == 1 || converted == -3;
        if (!complete && m_targetCreated) {
            QFile::remove(m_targetPath);
        }
        emit MsgConvertPercent(m_result == static_cast<int>(ConvertResult::Succeeded) ? 100 : -1);
    }
    m_readers.clear();
    m_sourceFile.close();
    m_targetFile.close();
}

size_t ConvertOperator::ReadSource(int64_t offset, uint8_t* out, size_t size)
{
    return ReadFrom(m_sourceFile, offset, out, size);
}

int ConvertOperator::ParseSource()
{
    m_sourceFile.close();
    m_sourceFile.setFileName(m_sourcePath);
    // Unbuffered: the index reads a few bytes per frame, the conversion whole frames.
    if (!m_sourceFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return -2;
    }
    m_devices.clear();
    m_transforms.clear();
    m_frames.clear();
    m_deviceCount = 0;
    m_tailDamaged = false;
    const int64_t fileSize = m_sourceFile.size();
    const int header = m_layout == VrkLayout::V11 ? ParseHeader11() : ParseHeader10();
    if (header < 0) {
        return header;
    }
    const VrkWalkEnd end = WalkVrkFrames(
        [this](int64_t offset, uint8_t* out, size_t size) { return ReadSource(offset, out, size); },
        m_firstFrameOffset, fileSize, m_layout,
        [this](const VrkFrameIndexEntry& entry) {
            if (m_layout == VrkLayout::V10) {
                // A 1.0 frame is taken only when its payload holds exactly the packet count's
                // records, counted as a 64-bit value whose upper half must be zero.
                uint8_t high[4];
                if (ReadSource(entry.frameOffset + static_cast<int64_t>(kVrk10PacketCountHighAt),
                               high, sizeof high) != sizeof high) {
                    return false;
                }
                const uint64_t count = entry.packetCount | (uint64_t{ReadLe32(high)} << 32);
                const uint64_t fit =
                    static_cast<uint64_t>(entry.frameLength - kVrk10FrameHeaderSize) /
                    kVrk10PacketRecordSize;
                if (fit != count) {
                    return false;
                }
            }
            m_frames.push_back(entry);
            return true;
        });
    m_tailDamaged = end != VrkWalkEnd::EndOfFile;
    return 1;
}

int ConvertOperator::ParseHeader11()
{
    uint8_t header[kVrkFileHeaderSize];
    if (ReadSource(0, header, sizeof header) != sizeof header ||
        RecogniseVrkVersion(header, sizeof header) != VrkFileVersion::V11) {
        return -1;
    }
    m_deviceCount = header[kVrkDeviceCountAt];
    uint8_t block[kVrkDeviceInfoSize];
    for (size_t i = 0; i < m_deviceCount; ++i) {
        if (ReadSource(static_cast<int64_t>(kVrkFileHeaderSize + i * kVrkDeviceInfoSize), block,
                       sizeof block) != sizeof block) {
            return -1;
        }
        m_devices.push_back(DecodeVrkDeviceInfo(block));
    }
    // A record's device index is the position of its device record in the file; every
    // device's pose is applied, whatever its extrinsic flag says.
    m_transforms.resize(m_devices.size());
    for (size_t i = 0; i < m_devices.size(); ++i) {
        m_transforms[i].Set(m_devices[i].pose);
    }
    m_firstFrameOffset =
        static_cast<int64_t>(kVrkFileHeaderSize + kVrkDeviceInfoSize * m_deviceCount);
    return 1;
}

int ConvertOperator::ParseHeader10()
{
    // The converter takes only "quend_tech" 1.0 files; a "tuv_V1.0" file, although recognised
    // as version 1.0, fails here.
    uint8_t header[kVrkPublicHeaderSize] = {};
    if (ReadSource(0, header, sizeof header) != sizeof header ||
        RecogniseVrkVersion(header, sizeof header) != VrkFileVersion::V10 ||
        IsVrkTuvSignature(header, sizeof header)) {
        return -1;
    }
    const size_t countAt = kVrk10QuendDeviceCountAt;
    if (ReadSource(static_cast<int64_t>(countAt), &m_deviceCount, 1) != 1) {
        return -1;
    }
    uint8_t block[kVrk10DeviceBlockSize];
    for (size_t i = 0; i < m_deviceCount; ++i) {
        if (ReadSource(static_cast<int64_t>(countAt + 1 + i * kVrk10DeviceBlockSize), block,
                       sizeof block) != sizeof block) {
            return -1;
        }
        m_devices.push_back(DecodeVrk10DeviceBlock(block));
    }
    m_firstFrameOffset = static_cast<int64_t>(countAt + 1 + kVrk10DeviceBlockSize * m_deviceCount);
    return 1;
}

uint64_t ConvertOperator::GetPointCount() const
{
    return m_out->points;
}

int ConvertOperator::ConvertFrames()
{
    Output& out = *m_out;
    out.Reset(m_pointLimit);
    m_writeFailed = false;
    // However the conversion ends, the frames handed to the writer are written first.
    struct WriterJoin {
        ConvertOperator* self;
        ~WriterJoin() { self->StopWriter(); }
    } writerJoin{this};
    m_targetFile.close();
    // Opening the source as its own target would truncate it before a byte is read.
    if (IsSameFile(m_sourcePath, m_targetPath)) {
        return -2;
    }
    m_targetFile.setFileName(m_targetPath);
    if (!m_targetFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        return -2;
    }
    m_targetCreated = true;
    if (m_format == ConvertType::Csv) {
        const char* header = CsvHeader(CsvRowStyle::Converter);
        out.fill = std::strlen(header);
        std::memcpy(out.buffer.data(), header, out.fill);
    } else {
        // The header's place is held by zeros until the count and the bounds are known.
        std::memset(out.buffer.data(), 0, kLasHeaderSize);
        out.fill = kLasHeaderSize;
    }
    if (!WriteBuffer()) {
        return -2;
    }
    m_sourceSize = m_sourceFile.size();
    const size_t frameCount = m_frames.size();
    const unsigned threads = m_threads > 0 ? m_threads : ConvertThreads();
    int lastPercent = 0;
    for (size_t i = 0; i < frameCount && !out.limitReached;) {
        if (m_stop != nullptr && m_stop->load(std::memory_order_relaxed)) {
            return 0;
        }
        if (threads > 1) {
            const size_t end = ConvertRound(i, threads, lastPercent);
            if (m_writeFailed) {
                return -2;
            }
            if (end > i) {
                i = end;
                continue;
            }
            FinishWrites();
        }
        const VrkFrameIndexEntry& entry = m_frames[i];
        if (entry.frameOffset <= 0 || entry.frameOffset > m_sourceSize || entry.frameLength <= 0) {
            return -1;
        }
        // The index caps a frame at kVrkMaxFrameLength, so one frame is all this holds.
        const size_t length = static_cast<size_t>(entry.frameLength);
        m_frame.resize(length);
        if (ReadSource(entry.frameOffset, m_frame.data(), length) != length) {
            return -1;
        }
        ConvertFrame(m_frame.data(), length, entry, out);
        if (m_layout == VrkLayout::V10 && m_format == ConvertType::Las) {
            WriteBuffer();
        }
        if (m_writeFailed) {
            return -2;
        }
        const int percent = static_cast<int>(static_cast<uint64_t>(i) * 100 / frameCount);
        if (percent > lastPercent) {
            lastPercent = percent;
            emit MsgConvertPercent(percent);
        }
        ++i;
    }
    FinishWrites();
    if (!WriteBuffer()) {
        return -2;
    }
    if (m_format == ConvertType::Las) {
        uint8_t header[kLasHeaderSize];
        EncodeLasHeader(static_cast<uint32_t>(out.points), out.bounds, header);
        if (!m_targetFile.seek(0) ||
            m_targetFile.write(reinterpret_cast<const char*>(header), sizeof header) !=
                static_cast<qint64>(sizeof header)) {
            return -2;
        }
    }
    return out.limitReached ? -3 : 1;
}

size_t ConvertOperator::ConvertRound(size_t first, unsigned threads, int& lastPercent)
{
    Output& out = *m_out;
    // Only where the limit cannot be reached inside the round: the frames' points are then
    // counted in order afterwards.
    const bool limited = m_format == ConvertType::Las || m_layout == VrkLayout::V11;
    const int64_t roundBytes = m_format == ConvertType::Csv ? kCsvRoundBytes : kLasRoundBytes;
    size_t end = first;
    int64_t bytes = 0;
    uint64_t most = out.points;
    while (end < m_frames.size() && end - first < kRoundFramesMax) {
        const VrkFrameIndexEntry& entry = m_frames[end];
        if (entry.frameOffset <= 0 || entry.frameOffset > m_sourceSize || entry.frameLength <= 0 ||
            entry.frameLength > kRoundFrameMax || bytes + entry.frameLength > roundBytes) {
            break;
        }
        most += static_cast<uint64_t>(entry.frameLength / kMinPointBytes);
        if (limited && most >= out.limit) {
            break;
        }
        bytes += entry.frameLength;
        ++end;
    }
    if (end - first < 2) {
        return first;
    }
    // The side's last round is written before its frames are read again.
    const size_t side = m_jobsSide;
    {
        std::unique_lock<std::mutex> lock(m_writeMutex);
        m_writeDone.wait(lock, [&] { return !m_sideQueued[side]; });
    }
    std::vector<FrameJob>& jobs = m_jobs[side];
    if (jobs.size() < end - first) {
        jobs.resize(end - first);
    }
    // Each thread reads its frames through a source file of its own. One that cannot be opened,
    // or is no longer the size of the parsed source, reads nothing: its frames are then read
    // again one at a time through the parsed source file.
    const size_t workers = std::min<size_t>(threads, end - first);
    while (m_readers.size() < workers) {
        m_readers.emplace_back(new QFile(m_sourcePath));
        QFile& reader = *m_readers.back();
        if (reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered) &&
            reader.size() != m_sourceSize) {
            reader.close();
        }
    }
    RunInParallelOn(end - first, threads, [&](size_t k, unsigned thread) {
        FrameJob& job = jobs[k];
        const VrkFrameIndexEntry& entry = m_frames[first + k];
        const size_t length = static_cast<size_t>(entry.frameLength);
        job.frame.resize(length);
        job.read =
            ReadFrom(*m_readers[thread], entry.frameOffset, job.frame.data(), length) == length;
        job.out.Reset(UINT64_MAX);
        if (job.read) {
            ConvertFrame(job.frame.data(), length, entry, job.out);
        }
    });
    // A frame that cannot be read ends the round before it; it is then read again on its own,
    // which reports it.
    for (size_t i = first; i < end; ++i) {
        if (!jobs[i - first].read) {
            end = i;
            break;
        }
    }
    if (end - first < 2) {
        return first;
    }
    for (size_t i = first; i < end; ++i) {
        const Output& done = jobs[i - first].out;
        out.points += done.points;
        out.unconverted += done.unconverted;
        if (!done.bounds.IsEmpty()) {
            out.bounds.Add(done.bounds.minX, done.bounds.minY, done.bounds.minZ);
            out.bounds.Add(done.bounds.maxX, done.bounds.maxY, done.bounds.maxZ);
        }
        const int percent = static_cast<int>(static_cast<uint64_t>(i) * 100 / m_frames.size());
        if (percent > lastPercent) {
            lastPercent = percent;
            emit MsgConvertPercent(percent);
        }
    }
    // The rounds before and what the run's buffer holds come first; this round is written
    // while the next ones convert.
    if (out.fill > 0) {
        FinishWrites();
        WriteBuffer();
    }
    if (!m_writer.joinable()) {
        m_writerStop = false;
        m_writer = std::thread([this] { WriteRounds(); });
    }
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        m_sideQueued[side] = true;
        m_writeQueue.push_back({side, end - first});
    }
    m_roundQueued.notify_one();
    m_jobsSide = (side + 1) % kSides;
    return end;
}

void ConvertOperator::WriteRounds()
{
    std::unique_lock<std::mutex> lock(m_writeMutex);
    for (;;) {
        m_roundQueued.wait(lock, [&] { return m_writerStop || !m_writeQueue.empty(); });
        if (m_writeQueue.empty()) {
            return;
        }
        const QueuedRound round = m_writeQueue.front();
        lock.unlock();
        std::vector<FrameJob>& jobs = m_jobs[round.side];
        for (size_t k = 0; k < round.frames; ++k) {
            Output& done = jobs[k].out;
            WriteBytes(done.buffer.data(), done.fill);
            if (done.buffer.size() > kKeepBytes) {
                std::vector<uint8_t>().swap(done.buffer);
            }
        }
        lock.lock();
        m_writeQueue.pop_front();
        m_sideQueued[round.side] = false;
        m_writeDone.notify_all();
    }
}

void ConvertOperator::FinishWrites()
{
    std::unique_lock<std::mutex> lock(m_writeMutex);
    m_writeDone.wait(lock, [&] { return m_writeQueue.empty(); });
}

void ConvertOperator::StopWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        m_writerStop = true;
    }
    m_roundQueued.notify_one();
    if (m_writer.joinable()) {
        m_writer.join();
    }
}

bool ConvertOperator::ConvertFrame(const uint8_t* frame, size_t size,
                                   const VrkFrameIndexEntry& entry, Output& out)
{
    if (m_layout == VrkLayout::V10) {
        size_t at = kVrk10FrameHeaderSize;
        for (uint32_t k = 0; k < entry.packetCount; ++k, at += kVrk10PacketRecordSize) {
            if (!ConvertRecord10(frame + at, out)) {
                return false;
            }
        }
        return true;
    }
    size_t at = kVrkFrameHeaderSize;
    while (size - at >= kVrkRecordHeaderSize) {
        const size_t recordSize = VrkRecordSize(frame[at + kVrkRecordDataTypeAt]);
        if (recordSize == 0 || recordSize > size - at) {
            break;
        }
        if (!ConvertRecord11(frame + at, recordSize, out)) {
            return false;
        }
        at += recordSize;
    }
    // Bytes behind the last whole record: an undefined data type or a record cut short, and
    // whatever follows it in this frame.
    if (at != size) {
        ++out.unconverted;
    }
    return true;
}

bool ConvertOperator::ConvertRecord11(const uint8_t* record, size_t size, Output& out)
{
    const uint8_t device = record[kVrkRecordIndexAt];
    if (device >= m_transforms.size()) {
        ++out.unconverted;
        return true;
    }
    const ExtrinsicTransform* transform = &m_transforms[device];
    PclPointDetail p = HeaderFields(record);
    const PointTypeLayout& layout = kPointTypeLayouts[p.data_type];
    bool open = true;
    ForEachReturn(record + 1, size - 1, [&](const DecodedReturn& r) {
        if (!open) {
            return;
        }
        const Point3f at = transform->Apply(r.local);
        p.x = at.x;
        p.y = at.y;
        p.z = at.z;
        p.reflectivity = r.reflectivity;
        p.tag = r.tag;
        if (layout.spherical) {
            p.ori_radius = r.oriRadius;
            p.ori_theta = r.oriTheta;
            p.ori_phi = r.oriPhi;
        } else {
            if (m_format == ConvertType::Csv) {
                SetCartesianOri(p);
            }
        }
        open = WritePoint(p, out);
    });
    return open;
}

bool ConvertOperator::ConvertRecord10(const uint8_t* record, Output& out)
{
    PclPointDetail p = HeaderFields(record);
    const uint8_t* point = record + kVrkRecordHeaderSize;
    for (size_t i = 0; i < kVrk10PointsPerRecord; ++i, point += kVrk10PointSize) {
        p.x = ReadLeF32(point);
        p.y = ReadLeF32(point + 4);
        p.z = ReadLeF32(point + 8);
        p.reflectivity = point[12];
        if (m_format == ConvertType::Csv) {
            SetCartesianOri(p);
        }
        if (!WritePoint(p, out)) {
            return false;
        }
    }
    return true;
}

bool ConvertOperator::WritePoint(const PclPointDetail& p, Output& out)
{
    if (out.points >= out.limit) {
        // The LAS count field ends both LAS operators here. The 1.1 CSV operator writes no row
        // past the limit but walks on to the last frame; the 1.0 CSV operator has no limit.
        if (m_format == ConvertType::Las) {
            out.limitReached = true;
            return false;
        }
        if (m_layout == VrkLayout::V11) {
            return true;
        }
    }
    if (m_format == ConvertType::Csv) {
        out.fill += FormatCsvRow(p, CsvRowStyle::Converter,
                                 reinterpret_cast<char*>(out.flushes ? out.buffer.data() + out.fill
                                                                     : out.Room(kCsvMaxRowSize)));
        if (out.flushes && out.fill >= kCsvFlushAt) {
            WriteBuffer();
        }
    } else {
        const int32_t x = MetresToMillimetres(p.x);
        const int32_t y = MetresToMillimetres(p.y);
        const int32_t z = MetresToMillimetres(p.z);
        if (out.flushes && out.fill + kLasPointRecordSize >= kLasBufferSize) {
            WriteBuffer();
        }
        EncodeLasPoint(x, y, z, p.reflectivity, 0,
                       out.flushes ? out.buffer.data() + out.fill : out.Room(kLasPointRecordSize));
        out.fill += kLasPointRecordSize;
        out.bounds.Add(x, y, z);
    }
    ++out.points;
    return !out.flushes || !m_writeFailed;
}

bool ConvertOperator::WriteBuffer()
{
    Output& out = *m_out;
    WriteBytes(out.buffer.data(), out.fill);
    out.fill = 0;
    return !m_writeFailed;
}

bool ConvertOperator::WriteBytes(const uint8_t* data, size_t size)
{
    if (size > 0 && !m_writeFailed) {
        const qint64 n =
            m_targetFile.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
        m_writeFailed = n != static_cast<qint64>(size);
    }
    return !m_writeFailed;
}
