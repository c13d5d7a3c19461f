#include "files/LasSaverImpl.h"

#include <QFile>

#include "files/las_format.h"

namespace {

constexpr size_t kBufferSize = size_t{1} << 20;

bool WriteAll(QFile& file, const uint8_t* data, size_t size)
{
    return file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
           static_cast<qint64>(size);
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
    size_t fill = 0;
    uint64_t count = 0;
    LasBounds bounds;
    for (const PclPointDetail& p : points) {
        if (!ok || count == kLasMaxPointCount) {
            break;
        }
        const int32_t x = MetresToMillimetres(p.x);
        const int32_t y = MetresToMillimetres(p.y);
        const int32_t z = MetresToMillimetres(p.z);
        if (fill + kLasPointRecordSize >= kBufferSize) {
            ok = WriteAll(file, m_buffer.get(), fill);
            fill = 0;
        }
        EncodeLasPoint(x, y, z, p.reflectivity, p.device_index, m_buffer.get() + fill);
        fill += kLasPointRecordSize;
        bounds.Add(x, y, z);
        ++count;
    }
    ok = ok && WriteAll(file, m_buffer.get(), fill);
    EncodeLasHeader(static_cast<uint32_t>(count), bounds, header);
    ok = ok && file.seek(0) && WriteAll(file, header, sizeof header);
    file.close();
    if (!ok) {
        QFile::remove(m_fileName);
        return -1;
    }
    return 1;
}
