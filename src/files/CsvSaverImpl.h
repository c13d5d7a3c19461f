#pragma once

#include <vector>

#include <QObject>
#include <QString>

#include "points/point_records.h"

// Writes point records as a CSV point file in the saver's row form (one row per record, in the
// order given). Used in its caller's thread, the GUI thread; keeps nothing but its path. A large
// save formats its rows in blocks on several threads and writes them in order.
class CsvSaverImpl : public QObject {
    Q_OBJECT

public:
    CsvSaverImpl();

    void SetFileName(const QString& fileName);
    QString GetFileName() const { return m_fileName; }
    // 1 when the whole file was written. -1 when points is empty (no file is made) or the file
    // cannot be opened or written whole (a full disk), in which case the partial file is
    // removed.
    int Save(const std::vector<PclPointDetail>& points);

private:
    QString m_fileName;
};
