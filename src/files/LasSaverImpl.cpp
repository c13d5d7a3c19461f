#include "files/LasSaverImpl.h"

#include <algorithm>
#include <thread>

#include <QFile>

#include "files/las_format.h"
#include "files/parallel_jobs.h"

namespace {

// Records are built in blocks that each fill a 1 MiB buffer on several threads, a few blocks
// ahead of the one written, and written in order.
constexpr size_t kBufferSize = size_t{1} << 20;
constexpr size_t kBlockRecords = kBufferSize / kLasPointRecordSize;
// Fewer records are built in the caller's thread alone.
constexpr size_t kThreadedFrom = 4 * kBlockRecords;
constexpr unsigned kMaxThreads = 8;

bool WriteAll(QFile& file, const uint8_t* data, size_t size)
{
    return file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
           static_cast<qint64>(size);
}

LasBounds EncodeBlock(const PclPointDetail* begin, const PclPointDetail* end, uint8_t* out)
{
    LasBounds bounds;
    for (const PclPointDetail* p = begin; p != end; ++p, out += kLasPointRecordSize) {
        const int32_t x = MetresToMillimetres(p->x);
        const int32_t y = MetresToMillimetres(p->y);
        const int32_t z = MetresToMillimetres(p->z);
        EncodeLasPoint(x, y, z, p->reflectivity, p->device_index, out);
        bounds.Add(x, y, z);
    }
    return bounds;
}

}  // namespace

LasSaverImpl::LasSaverImpl() : QObject(nullptr), m_buffer(new uint8_t[kBufferSize]) {}

LasSaverImpl::~LasSaverImpl() = default;

void LasSaverImpl::SetFileName(const QString& fileName)
{
    m_fileName = fileName;
}

int LasSaverImpl::Save(const std::vector<PclPointDetail>& points)
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        return -1;
    }
    // A zero placeholder holds the header's place until the count and bounds are known.
    uint8_t header[kLasHeaderSize] = {};
    bool ok = WriteAll(file, header, sizeof header);
    // The count field is 32 bits wide: records beyond it are left out.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(points.size(), kLasMaxPointCount));
    // The caller's thread writes while the helpers make the blocks.
    const unsigned helpers =
        count < kThreadedFrom
            ? 0
            : std::min(std::max(2u, std::thread::hardware_concurrency()), kMaxThreads) - 1;
    const size_t blocks = (count + kBlockRecords - 1) / kBlockRecords;
    // Two blocks per helper in flight: each has the next one to make while the oldest is
    // written. The saver's own buffer serves the first slot.
    const size_t inFlight = helpers == 0 ? 1 : 2 * helpers;
    std::vector<std::unique_ptr<uint8_t[]>> extra(inFlight - 1);
    for (std::unique_ptr<uint8_t[]>& buffer : extra) {
        buffer.reset(new uint8_t[kBufferSize]);
    }
    const auto buffer = [&](size_t slot) {
        return slot == 0 ? m_buffer.get() : extra[slot - 1].get();
    };
    std::vector<LasBounds> blockBounds(inFlight);
    LasBounds bounds;
    ok = ok && RunInOrder(
                   blocks, helpers, inFlight,
                   [&](size_t block, size_t slot) {
                       const size_t begin = block * kBlockRecords;
                       const size_t end = std::min(begin + kBlockRecords, count);
                       blockBounds[slot] =
                           EncodeBlock(points.data() + begin, points.data() + end, buffer(slot));
                   },
                   [&](size_t block, size_t slot) {
                       const size_t begin = block * kBlockRecords;
                       const size_t records = std::min(begin + kBlockRecords, count) - begin;
                       const LasBounds& b = blockBounds[slot];
                       if (!b.IsEmpty()) {
                           bounds.Add(b.minX, b.minY, b.minZ);
                           bounds.Add(b.maxX, b.maxY, b.maxZ);
                       }
                       return WriteAll(file, buffer(slot), records * kLasPointRecordSize);
                   });
    EncodeLasHeader(static_cast<uint32_t>(count), bounds, header);
    ok = ok && file.seek(0) && WriteAll(file, header, sizeof header);
    file.close();
    if (!ok) {
        QFile::remove(m_fileName);
        return -1;
    }
    return 1;
}
