#pragma once

#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "core/lidar_id_colors.h"
#include "points/LidarColorCoding.h"
#include "points/frame_cloud.h"
#include "points/point_records.h"

class QThread;
class PointLoaderTask;
class PointLoaderTaskCsv;

// PointLoader::GetErrorCode values.
enum class PointLoaderError : int32_t {
    None = 0,
    InvalidFormat = 1,
    TooBig = 2,
    CannotOpen = 3,
    AlreadyLoading = 4,
    // LAS files are written, never read back: a request to load one is refused.
    LasNotSupported = 5,
    Undefined = 255,
};

// Loads CSV point files in a worker thread of its own and keeps their points, as records for
// the area analysis and as one coloured cloud for the view; recolours them when the colour
// settings change. A load's progress and outcome arrive through MsgLoadPercent: 0 to 99 while
// reading, 100 when done, -1 after a failure (GetErrorCode says which).
//
// GUI thread, except GetPoints and GetCloud, which the analysis also calls from its worker
// threads. The first loader built is the instance and owns the worker thread and its task.
class PointLoader : public QObject {
    Q_OBJECT

public:
    static constexpr int kTypeCsv = 1;
    static constexpr int kTypeLas = 2;

    PointLoader();
    // Stops the worker thread and waits for it.
    ~PointLoader() override;

    static PointLoader* GetInstance();

    // Asks the worker to load path as a file of type (kTypeCsv). 1 when the request was sent;
    // -1 when it was refused: error AlreadyLoading while a load or recolouring runs,
    // LasNotSupported for kTypeLas, Undefined for any other type.
    int LoadFile(const QString& path, int type);
    // Asks the task to recolour its points; 1 when sent, -1 with AlreadyLoading while busy or
    // Undefined before the first accepted load.
    int RecomputePoints();
    // Emits MsgUpdateVtkWidget when there is loaded content and nothing is running.
    void UpdateView();

    // Replace the vector's content and the given cloud's points with those of the last load,
    // in the same order; unchanged before the first load or when the task's lock stays busy
    // for 50 ms. Safe from any thread.
    void GetPoints(std::vector<PclPointDetail>& points);
    void GetCloud(const FrameCloud& cloud);

    // Frees the loaded points (records and display cloud) when the view has left them; a load
    // or recolouring that runs keeps them. The file has to be loaded again to show them.
    void ReleasePoints();

    void SetDistanceRange(float minimum, float maximum);
    void SetElevationRange(float minimum, float maximum);
    void SetLidarIdColors(const std::vector<ColorRgb>& colors);
    // The options dialog's nine sensor-id colours, as the other point sources take them.
    void SetLidarIdColors(const std::vector<RgbColor>& colors);
    // Modes above reflectivity (4) are ignored: loaded points carry no sensor or point code.
    void SetColorMode(int mode);
    void SetColorMode(ColorCodingMode mode) { SetColorMode(static_cast<int>(mode)); }

    int GetErrorCode() const { return m_errorCode; }
    QString GetFilePath() const { return m_filePath; }

    // Keeps points and their display cloud (the same points in the same order) as the loaded
    // ones without reading a file, then emits MsgUpdateVtkWidget: how the tests of the view and
    // the analysis give the loader points.
    void SetLoadedPoints(std::vector<PclPointDetail> points,
                         std::shared_ptr<const FrameCloudPoints> cloud);

signals:
    void MsgUpdateVtkWidget();
    void MsgLoadPercent(int percent);
    void MsgLoadPointsFromFile(const QString& fileName);
    void MsgRecomputePoints();

public slots:
    void MsgLoadPercentHandle(int percent);

private:
    QThread* m_workerThread = nullptr;
    PointLoaderTaskCsv* m_csvTask = nullptr;
    // The task of the last accepted load; none before it.
    PointLoaderTask* m_currentTask = nullptr;
    int m_errorCode = static_cast<int>(PointLoaderError::None);
    QString m_filePath;
};
