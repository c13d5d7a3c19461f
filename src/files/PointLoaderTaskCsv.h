#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QMutex>

class QFile;

#include "files/PointLoaderTask.h"
#include "files/csv_loading.h"

// Loads CSV point files (19 columns, the first line a header). Records are kept in chunks of
// at most kChunkSize, each reserved whole when it is started, so no chunk grows by
// reallocation. The display points are kept in a compact form that is sized without being
// written, and become the view's cloud when handed out. A load that fails after it started leaves
// no points at all rather than a cloud and a record store of different lengths. See
// PointLoaderTask.
class PointLoaderTaskCsv : public PointLoaderTask {
    Q_OBJECT

public:
    static constexpr size_t kChunkSize = 0x100000;
    // Larger files are refused before anything is read.
    static constexpr int64_t kMaxFileSize = 524288000;
    // A longer line is no row of this format, and reading it whole would take unbounded memory.
    static constexpr int64_t kMaxLineLength = 65536;

    PointLoaderTaskCsv();
    ~PointLoaderTaskCsv() override;

    void GetCloud(const FrameCloud& cloud) override;
    void GetPoints(std::vector<PclPointDetail>& points) override;

    // Replaces the loaded points with the given ones (the same points in the same order in both)
    // without reading a file: how tests of the view and the analysis give it points. false when
    // the lock is busy.
    bool SetPoints(std::vector<PclPointDetail> records, const FrameCloudPoints& cloud);

    // Frees the loaded points and their storage once nothing shows them; false while a load or
    // recolouring holds the lock.
    bool ReleasePoints();

    // Number of chunks and records of the last load.
    size_t ChunkCount();
    size_t RecordCount();

public slots:
    void MsgLoadFileHandle(const QString& fileName) override;
    void MsgRecomputePointsHandle() override;

private:
    void Report(int result, int percent);
    void AppendDisplayPoint(const PclPointDetail& record);
    void ClearPoints();
    // Replaces the points with the file's rows; false at the first line that is not a row.
    // Throws std::bad_alloc when their storage cannot be had, once no other thread of it runs.
    bool ReadRows(QFile& file);

    // Guards m_chunks and m_points.
    QMutex m_mutex;
    std::vector<CsvRecords> m_chunks;
    // The display cloud.
    CsvPoints m_points;
};
