#include "files/PointLoaderTaskCsv.h"

#include <algorithm>
#include <new>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "core/TimedLock.h"
#include "files/parallel_jobs.h"

namespace {

constexpr int kLockTimeoutMs = 50;

// Rows in chunk i of a load of rows rows.
size_t ChunkRows(uint64_t rows, size_t i)
{
    const uint64_t before = uint64_t{i} * PointLoaderTaskCsv::kChunkSize;
    return static_cast<size_t>(std::min<uint64_t>(PointLoaderTaskCsv::kChunkSize, rows - before));
}

}  // namespace

PointLoaderTaskCsv::PointLoaderTaskCsv() = default;

PointLoaderTaskCsv::~PointLoaderTaskCsv() = default;

void PointLoaderTaskCsv::GetCloud(const FrameCloud& cloud)
{
    if (cloud == nullptr) {
        return;
    }
    TimedLock lock(m_mutex, kLockTimeoutMs);
    if (!lock) {
        return;
    }
    // As if assigned from a cloud of these points, width their number and height 1.
    *cloud = FrameCloudPoints();
    cloud->points.reserve(m_points.size());
    for (const CsvPoint& p : m_points) {
        cloud->points.emplace_back(p.x, p.y, p.z, p.r, p.g, p.b, p.a);
    }
    cloud->width = static_cast<uint32_t>(m_points.size());
    cloud->height = 1;
}

void PointLoaderTaskCsv::GetPoints(std::vector<PclPointDetail>& points)
{
    TimedLock lock(m_mutex, kLockTimeoutMs);
    if (!lock) {
        return;
    }
    points.clear();
    size_t total = 0;
    for (const CsvRecords& chunk : m_chunks) {
        total += chunk.size();
    }
    points.reserve(total);
    for (const CsvRecords& chunk : m_chunks) {
        points.insert(points.end(), chunk.begin(), chunk.end());
    }
}

bool PointLoaderTaskCsv::SetPoints(std::vector<PclPointDetail> records,
                                   const FrameCloudPoints& cloud)
{
    TimedLock lock(m_mutex, kLockTimeoutMs);
    if (!lock) {
        return false;
    }
    m_chunks.clear();
    m_chunks.emplace_back(records.begin(), records.end());
    m_points.clear();
    m_points.reserve(cloud.size());
    for (const pcl::PointXYZRGBA& p : cloud.points) {
        m_points.push_back({p.x, p.y, p.z, p.r, p.g, p.b, p.a});
    }
    return true;
}

bool PointLoaderTaskCsv::ReleasePoints()
{
    TimedLock lock(m_mutex, kLockTimeoutMs);
    if (!lock) {
        return false;
    }
    ClearPoints();
    return true;
}

size_t PointLoaderTaskCsv::ChunkCount()
{
    TimedLock lock(m_mutex, kLockTimeoutMs);
    return lock ? m_chunks.size() : 0;
}

size_t PointLoaderTaskCsv::RecordCount()
{
    TimedLock lock(m_mutex, kLockTimeoutMs);
    size_t total = 0;
    if (lock) {
        for (const CsvRecords& chunk : m_chunks) {
            total += chunk.size();
        }
    }
    return total;
}

void PointLoaderTaskCsv::Report(int result, int percent)
{
    m_resultCode.store(result, std::memory_order_release);
    emit MsgLoadPercent(percent);
}

void PointLoaderTaskCsv::ClearPoints()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    // The room goes too: a new load sizes the cloud afresh, and a failed one keeps nothing.
    m_points.clear();
    m_points.shrink_to_fit();
}

void PointLoaderTaskCsv::AppendDisplayPoint(const PclPointDetail& record)
{
    m_coder.ComputePointColor(true, record.x, record.y, record.z, record.reflectivity, 0);
    int red = 0, green = 0, blue = 0, alpha = 0;
    m_coder.GetColor(red, green, blue, alpha);
    m_points.push_back({record.x, record.y, record.z, static_cast<uint8_t>(red),
                        static_cast<uint8_t>(green), static_cast<uint8_t>(blue),
                        static_cast<uint8_t>(alpha)});
}

void PointLoaderTaskCsv::MsgLoadFileHandle(const QString& fileName)
{
    const int64_t fileSize = QFileInfo(fileName).size();
    if (fileSize > kMaxFileSize) {
        Report(kResultTooBig, -1);
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Report(kResultCannotOpen, -1);
        return;
    }
    int result = kResultDone;
    {
        TimedLock lock(m_mutex, kLockTimeoutMs);
        if (!lock) {
            Report(kResultLockBusy, -1);
            return;
        }
        m_busy.store(true, std::memory_order_release);
        try {
            result = ReadRows(file) ? kResultDone : kResultBadFormat;
        } catch (const std::bad_alloc&) {
            result = kResultNoMemory;
        }
        if (result != kResultDone) {
            // No half-filled result: the view and the analysis see a whole file or nothing.
            ClearPoints();
        }
        file.close();
    }
    m_busy.store(false, std::memory_order_release);
    Report(result, result == kResultDone ? 100 : -1);
}

bool PointLoaderTaskCsv::ReadRows(QFile& file)
{
    ClearPoints();
    const int64_t size = file.size();
    // First pass: the rows to make room for, and where a line that cannot be a row begins (too
    // short or too long), so no room is made for lines that are no rows.
    const unsigned threads = CsvLoadThreads(size);
    const CsvLineScan scan = ScanCsvLines(file.fileName(), size, kMaxLineLength, threads);
    if (!scan.readable) {
        return false;
    }
    const uint64_t rows = scan.lines > 0 ? scan.lines - 1 : 0;
    const size_t chunkCount = rows == 0 ? 1 : static_cast<size_t>((rows - 1) / kChunkSize + 1);
    // The records and the display points are sized once and filled in place; their storage is
    // mapped in on all threads as it is allocated. Each chunk gets the whole chunk size of room,
    // as one read line by line would, but only the room its rows take is mapped in.
    m_chunks.reserve(chunkCount);
    for (size_t i = 0; i < chunkCount; ++i) {
        m_chunks.emplace_back(MappedInAllocator<PclPointDetail>(
            ChunkRows(rows, i) * sizeof(PclPointDetail), threads));
        m_chunks.back().reserve(kChunkSize);
    }
    CsvPoints points(MappedInAllocator<CsvPoint>(rows * sizeof(CsvPoint), threads));
    points.resize(static_cast<size_t>(rows));
    m_points = std::move(points);
    RunInParallel(chunkCount, threads, [&](size_t i) { m_chunks[i].resize(ChunkRows(rows, i)); });

    CsvRowSink sink;
    sink.chunks = m_chunks.data();
    sink.chunkSize = kChunkSize;
    sink.cloud = m_points.data();
    sink.rows = rows;
    sink.colours = m_coder.LoadSettings();
    sink.startColour = m_coder.GetLastRgb();
    sink.fileSize = size;
    int lastPercent = 0;
    const bool parsed =
        ParseCsvLines(file.fileName(), scan, kMaxLineLength, threads, sink, [&](int percent) {
            if (percent > lastPercent && percent < 100) {
                lastPercent = percent;
                emit MsgLoadPercent(percent);
            }
        });
    if (!parsed || scan.badLine) {
        return false;
    }
    if (rows > 0) {
        const CsvPoint& last = m_points.back();
        m_coder.SetLastRgb({last.r, last.g, last.b}, true);
    }
    return true;
}

void PointLoaderTaskCsv::MsgRecomputePointsHandle()
{
    {
        TimedLock lock(m_mutex, kLockTimeoutMs);
        if (!lock) {
            return;
        }
        m_busy.store(true, std::memory_order_release);
        m_points.clear();
        for (const CsvRecords& chunk : m_chunks) {
            for (const PclPointDetail& record : chunk) {
                AppendDisplayPoint(record);
            }
        }
        m_busy.store(false, std::memory_order_release);
    }
    emit MsgRecomputeFinished();
}
