#include "files/ConvertOperator.h"

#include <cstring>

#include <QFileInfo>

#include "core/byte_io.h"
#include "files/csv_format.h"
#include "files/las_format.h"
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

// Cartesian rows carry the written coordinates in millimetres as their raw values.
void SetCartesianOri(PclPointDetail& p)
{
    p.ori_x = MetresToMillimetres(p.x);
    p.ori_y = MetresToMillimetres(p.y);
    p.ori_z = MetresToMillimetres(p.z);
}

}  // namespace

struct ConvertOperator::Output {
    explicit Output(size_t size) : buffer(new uint8_t[size]) {}
    std::unique_ptr<uint8_t[]> buffer;
    size_t fill = 0;
    LasBounds bounds;
};

ConvertOperator::ConvertOperator(VrkLayout layout, ConvertType format)
    : QObject(nullptr),
      m_layout(layout),
      m_format(format),
      m_out(new Output(format == ConvertType::Csv ? kCsvBufferSize : kLasBufferSize))
{
}

ConvertOperator::~ConvertOperator() = default;

void ConvertOperator::SetRequest(const ConvertRequest& request)
{
    m_sourcePath = request.sourcePath;
    m_targetPath = request.targetPath;
    m_pointLimit = request.pointLimit;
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
                m_result = static_cast<int>(m_tailDamaged || m_unconvertedRecords > 0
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
    m_sourceFile.close();
    m_targetFile.close();
}

size_t ConvertOperator::ReadSource(int64_t offset, uint8_t* out, size_t size)
{
    if (offset < 0 || !m_sourceFile.seek(offset)) {
        return 0;
    }
    const qint64 n = m_sourceFile.read(reinterpret_cast<char*>(out), static_cast<qint64>(size));
    return n > 0 ? static_cast<size_t>(n) : 0;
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

int ConvertOperator::ConvertFrames()
{
    m_pointCount = 0;
    m_unconvertedRecords = 0;
    m_limitReached = false;
    m_writeFailed = false;
    m_out->fill = 0;
    m_out->bounds = LasBounds();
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
        m_out->fill = std::strlen(header);
        std::memcpy(m_out->buffer.get(), header, m_out->fill);
    } else {
        // The header's place is held by zeros until the count and the bounds are known.
        std::memset(m_out->buffer.get(), 0, kLasHeaderSize);
        m_out->fill = kLasHeaderSize;
    }
    if (!WriteBuffer()) {
        return -2;
    }
    const int64_t sourceSize = m_sourceFile.size();
    const size_t frameCount = m_frames.size();
    int lastPercent = 0;
    for (size_t i = 0; i < frameCount && !m_limitReached; ++i) {
        if (m_stop != nullptr && m_stop->load(std::memory_order_relaxed)) {
            return 0;
        }
        const VrkFrameIndexEntry& entry = m_frames[i];
        if (entry.frameOffset <= 0 || entry.frameOffset > sourceSize || entry.frameLength <= 0) {
            return -1;
        }
        // The index caps a frame at kVrkMaxFrameLength, so one frame is all this holds.
        const size_t length = static_cast<size_t>(entry.frameLength);
        m_frame.resize(length);
        if (ReadSource(entry.frameOffset, m_frame.data(), length) != length) {
            return -1;
        }
        ConvertFrame(m_frame.data(), length, entry);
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
    }
    if (!WriteBuffer()) {
        return -2;
    }
    if (m_format == ConvertType::Las) {
        uint8_t header[kLasHeaderSize];
        EncodeLasHeader(static_cast<uint32_t>(m_pointCount), m_out->bounds, header);
        if (!m_targetFile.seek(0) ||
            m_targetFile.write(reinterpret_cast<const char*>(header), sizeof header) !=
                static_cast<qint64>(sizeof header)) {
            return -2;
        }
    }
    return m_limitReached ? -3 : 1;
}

bool ConvertOperator::ConvertFrame(const uint8_t* frame, size_t size,
                                   const VrkFrameIndexEntry& entry)
{
    if (m_layout == VrkLayout::V10) {
        size_t at = kVrk10FrameHeaderSize;
        for (uint32_t k = 0; k < entry.packetCount; ++k, at += kVrk10PacketRecordSize) {
            if (!ConvertRecord10(frame + at)) {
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
        if (!ConvertRecord11(frame + at, recordSize)) {
            return false;
        }
        at += recordSize;
    }
    // Bytes behind the last whole record: an undefined data type or a record cut short, and
    // whatever follows it in this frame.
    if (at != size) {
        ++m_unconvertedRecords;
    }
    return true;
}

bool ConvertOperator::ConvertRecord11(const uint8_t* record, size_t size)
{
    const uint8_t device = record[kVrkRecordIndexAt];
    if (device >= m_transforms.size()) {
        ++m_unconvertedRecords;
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
            SetCartesianOri(p);
        }
        open = WritePoint(p);
    });
    return open;
}

bool ConvertOperator::ConvertRecord10(const uint8_t* record)
{
    PclPointDetail p = HeaderFields(record);
    const uint8_t* point = record + kVrkRecordHeaderSize;
    for (size_t i = 0; i < kVrk10PointsPerRecord; ++i, point += kVrk10PointSize) {
        p.x = ReadLeF32(point);
        p.y = ReadLeF32(point + 4);
        p.z = ReadLeF32(point + 8);
        p.reflectivity = point[12];
        SetCartesianOri(p);
        if (!WritePoint(p)) {
            return false;
        }
    }
    return true;
}

bool ConvertOperator::WritePoint(const PclPointDetail& p)
{
    if (m_pointCount >= m_pointLimit) {
        // The LAS count field ends both LAS operators here. The 1.1 CSV operator writes no row
        // past the limit but walks on to the last frame; the 1.0 CSV operator has no limit.
        if (m_format == ConvertType::Las) {
            m_limitReached = true;
            return false;
        }
        if (m_layout == VrkLayout::V11) {
            return true;
        }
    }
    Output& out = *m_out;
    if (m_format == ConvertType::Csv) {
        out.fill += FormatCsvRow(p, CsvRowStyle::Converter,
                                 reinterpret_cast<char*>(out.buffer.get() + out.fill));
        if (out.fill >= kCsvFlushAt) {
            WriteBuffer();
        }
    } else {
        const int32_t x = MetresToMillimetres(p.x);
        const int32_t y = MetresToMillimetres(p.y);
        const int32_t z = MetresToMillimetres(p.z);
        if (out.fill + kLasPointRecordSize >= kLasBufferSize) {
            WriteBuffer();
        }
        EncodeLasPoint(x, y, z, p.reflectivity, 0, out.buffer.get() + out.fill);
        out.fill += kLasPointRecordSize;
        out.bounds.Add(x, y, z);
    }
    ++m_pointCount;
    return !m_writeFailed;
}

bool ConvertOperator::WriteBuffer()
{
    Output& out = *m_out;
    if (out.fill > 0 && !m_writeFailed) {
        const qint64 n = m_targetFile.write(reinterpret_cast<const char*>(out.buffer.get()),
                                            static_cast<qint64>(out.fill));
        m_writeFailed = n != static_cast<qint64>(out.fill);
    }
    out.fill = 0;
    return !m_writeFailed;
}
