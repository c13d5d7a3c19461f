#include "files/PointLoaderTaskCsv.h"

#include <algorithm>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "core/TimedLock.h"
#include "files/csv_loading.h"
#include "files/parallel_jobs.h"

namespace {

constexpr int kLockTimeoutMs = 50;
// Memory is mapped in by pages of at least this size; slices of this size are a thread's job.
constexpr size_t kPageSize = 4096;
constexpr size_t kTouchSlice = size_t{8} << 20;

// Rows in chunk i of a load of rows rows.
size_t ChunkRows(uint64_t rows, size_t i)
{
    const uint64_t before = uint64_t{i} * PointLoaderTaskCsv::kChunkSize;
    return static_cast<size_t>(std::min<uint64_t>(PointLoaderTaskCsv::kChunkSize, rows - before));
}

}  // namespace

PointLoaderTaskCsv::PointLoaderTaskCsv() : m_cloud(MakeFrameCloud()) {}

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
    *cloud = *m_cloud;
}

void PointLoaderTaskCsv::GetPoints(std::vector<PclPointDetail>& points)
{
    TimedLock lock(m_mutex, kLockTimeoutMs);
    if (!lock) {
        return;
    }
    points.clear();
    size_t total = 0;
    for (const std::vector<PclPointDetail>& chunk : m_chunks) {
        total += chunk.size();
    }
    points.reserve(total);
    for (const std::vector<PclPointDetail>& chunk : m_chunks) {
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
    m_chunks.push_back(std::move(records));
    *m_cloud = cloud;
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
        for (const std::vector<PclPointDetail>& chunk : m_chunks) {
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
    m_cloud->clear();
    m_cloud->points.shrink_to_fit();
    m_cloud->width = 0;
    m_cloud->height = 1;
}

void PointLoaderTaskCsv::AppendDisplayPoint(const PclPointDetail& record)
{
    m_coder.ComputePointColor(true, record.x, record.y, record.z, record.reflectivity, 0);
    int red = 0, green = 0, blue = 0, alpha = 0;
    m_coder.GetColor(red, green, blue, alpha);
    pcl::PointXYZRGBA point;
    point.x = record.x;
    point.y = record.y;
    point.z = record.z;
    point.r = static_cast<uint8_t>(red);
    point.g = static_cast<uint8_t>(green);
    point.b = static_cast<uint8_t>(blue);
    point.a = static_cast<uint8_t>(alpha);
    m_cloud->push_back(point);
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
    bool ok = true;
    {
        TimedLock lock(m_mutex, kLockTimeoutMs);
        if (!lock) {
            Report(kResultLockBusy, -1);
            return;
        }
        m_busy.store(true, std::memory_order_release);
        ok = ReadRows(file);
        if (!ok) {
            // No half-filled result: the view and the analysis see a whole file or nothing.
            ClearPoints();
        }
        file.close();
    }
    m_busy.store(false, std::memory_order_release);
    Report(ok ? kResultDone : kResultBadFormat, ok ? 100 : -1);
}

bool PointLoaderTaskCsv::ReadRows(QFile& file)
{
    ClearPoints();
    const int64_t size = file.size();
    // First pass: the rows to make room for, and where a line too long to be a row begins.
    const unsigned threads = CsvLoadThreads(size);
    const CsvLineScan scan = ScanCsvLines(file.fileName(), size, kMaxLineLength, threads);
    if (!scan.readable) {
        return false;
    }
    const uint64_t rows = scan.lines > 0 ? scan.lines - 1 : 0;
    const size_t chunkCount = rows == 0 ? 1 : static_cast<size_t>((rows - 1) / kChunkSize + 1);
    m_chunks.resize(chunkCount);
    // Each chunk gets the whole chunk size of room, as one read line by line would; the
    // records and the cloud are sized once and filled in place.
    m_cloud->points.reserve(static_cast<size_t>(rows));
    std::vector<std::pair<char*, size_t>> room{
        {reinterpret_cast<char*>(m_cloud->points.data()), rows * sizeof(pcl::PointXYZRGBA)}};
    for (size_t i = 0; i < chunkCount; ++i) {
        m_chunks[i].reserve(kChunkSize);
        room.emplace_back(reinterpret_cast<char*>(m_chunks[i].data()),
                          ChunkRows(rows, i) * sizeof(PclPointDetail));
    }
    // Mapping in this much fresh memory is the costly part of making the records and points,
    // and the cloud's share would fall on one thread: all threads map it in first, in slices,
    // by writing a byte of each page of the room reserved, before anything lives there.
    std::vector<std::pair<char*, size_t>> slices;
    for (const std::pair<char*, size_t>& part : room) {
        for (size_t at = 0; at < part.second; at += kTouchSlice) {
            slices.emplace_back(part.first + at, std::min(kTouchSlice, part.second - at));
        }
    }
    RunInParallel(slices.size(), threads, [&](size_t i) {
        for (size_t at = 0; at < slices[i].second; at += kPageSize) {
            slices[i].first[at] = 0;
        }
    });
    // The cloud, the longest job, first.
    RunInParallel(chunkCount + 1, threads, [&](size_t job) {
        if (job == 0) {
            m_cloud->points.resize(static_cast<size_t>(rows));
        } else {
            m_chunks[job - 1].resize(ChunkRows(rows, job - 1));
        }
    });
    m_cloud->width = static_cast<uint32_t>(rows);
    m_cloud->height = 1;

    CsvRowSink sink;
    sink.chunks = m_chunks.data();
    sink.chunkSize = kChunkSize;
    sink.cloud = m_cloud->points.data();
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
    if (!parsed || scan.longLine) {
        return false;
    }
    if (rows > 0) {
        const pcl::PointXYZRGBA& last = m_cloud->points.back();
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
        m_cloud->clear();
        for (const std::vector<PclPointDetail>& chunk : m_chunks) {
            for (const PclPointDetail& record : chunk) {
                AppendDisplayPoint(record);
            }
        }
        m_busy.store(false, std::memory_order_release);
    }
    emit MsgRecomputeFinished();
}
