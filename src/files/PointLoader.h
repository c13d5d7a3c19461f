#pragma once

#include <memory>
#include <vector>

#include <QMutex>
#include <QObject>
#include <QString>

#include "core/lidar_id_colors.h"
#include "points/LidarColorCoding.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

class QThread;

// The CSV point loader, in the least form the rest of the program needs until point files are
// built: the loader singleton with its worker thread, the points of the last load and the
// signal that a load finished. It reads no files yet: only SetLoadedPoints gives it points, and
// the colour settings the windows hand it are kept for no load.
// GUI thread, except the getters. The first loader built is the instance and owns the worker
// thread.
class PointLoader : public QObject {
    Q_OBJECT

public:
    PointLoader();
    // Stops the worker thread and waits for it.
    ~PointLoader() override;

    static PointLoader* GetInstance();

    // Replace the given cloud's points and the given list with those of the last load, in the
    // same order; empty before the first. Safe from any thread.
    void GetCloud(const FrameCloud& cloud);
    void GetPoints(std::vector<PclPointDetail>& points);

    // Keeps points and their display cloud (the same points in the same order) as the last
    // load's, then emits MsgUpdateVtkWidget.
    void SetLoadedPoints(std::vector<PclPointDetail> points,
                         std::shared_ptr<const FrameCloudPoints> cloud);

    // Modes above 4 are ignored.
    void SetColorMode(ColorCodingMode mode);
    void SetDistanceRange(float min, float max);
    void SetElevationRange(float min, float max);
    void SetLidarIdColors(const std::vector<RgbColor>& colors);
    // 1 when the loaded points are recoloured; -1 when no load task is current.
    int RecomputePoints();

    // The last load's error (a PointLoaderError, 0 none) and path, for the progress dialog.
    int GetErrorCode() const { return m_errorCode; }
    QString GetFilePath() const { return m_filePath; }

signals:
    // A file finished loading; the view takes the loaded cloud.
    void MsgUpdateVtkWidget();
    // 0 to 99 while reading, 100 when done, -1 after a failure.
    void MsgLoadPercent(int percent);

private:
    QThread* m_workerThread = nullptr;
    int m_errorCode = 0;
    QString m_filePath;

    // Guards m_points and m_cloud.
    QMutex m_loadedMutex;
    std::vector<PclPointDetail> m_points;
    std::shared_ptr<const FrameCloudPoints> m_cloud;
};
