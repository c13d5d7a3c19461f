#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "points/point_records.h"

// Writes point records as a LAS 1.2 file of point format 2: one record per point with the
// point's device index as its source id, the header written last with the count and the
// bounds. Used in its caller's thread, the GUI thread; owns a 1 MiB record buffer. A large save
// builds its records in blocks of that size on several threads and writes them in order.
class LasSaverImpl : public QObject {
    Q_OBJECT

public:
    LasSaverImpl();
    ~LasSaverImpl() override;

    void SetFileName(const QString& fileName);
    QString GetFileName() const { return m_fileName; }
    // 1 when the whole file was written (an empty points gives a header-only file; more than
    // 4,294,967,295 points are cut at that count). -1 when the file cannot be opened or written
    // whole (a full disk), in which case the partial file, which has no valid header, is
    // removed.
    int Save(const std::vector<PclPointDetail>& points);

private:
    QString m_fileName;
    std::unique_ptr<uint8_t[]> m_buffer;
};
