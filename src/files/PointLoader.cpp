/*
 * Drives a CSV loading task in a worker thread through queued signals, keeps the task that served
 * the last accepted load, and maps the task's result codes to PointLoaderError values. Only the
 * first loader built becomes the instance and creates the thread and task. Later loaders have no
 * task, so their requests are refused and their setters do nothing. Colour settings go straight to
 * the task's colour coding, and recolouring is requested through MsgRecomputePoints.
 */
#include "files/PointLoader.h"

#include <utility>

#include <QThread>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "core/StatusBarPrinter.h"
#include "files/PointLoaderTaskCsv.h"

namespace {

PointLoader* s_instance = nullptr;

}  // namespace

PointLoader::PointLoader() : QObject(nullptr)
{
    // A second loader returns here with no thread and no task, so LoadFile answers Undefined and
    // the destructor stops nothing.
    if (s_instance != nullptr) {
        return;
    }
    s_instance = this;
    m_workerThread = new QThread();
    m_workerThread->setObjectName(QStringLiteral("PointLoader"));
    m_csvTask = new PointLoaderTaskCsv();
    m_csvTask->moveToThread(m_workerThread);
    // The task is deleted through its own thread's event handling once that thread finishes, which
    // the destructor's quit triggers.
    connect(m_workerThread, &QThread::finished, m_csvTask, &QObject::deleteLater);
    connect(m_csvTask, &PointLoaderTask::MsgLoadPercent, this, &PointLoader::MsgLoadPercentHandle,
            Qt::QueuedConnection);
    connect(this, &PointLoader::MsgLoadPointsFromFile, m_csvTask,
            &PointLoaderTask::MsgLoadFileHandle, Qt::QueuedConnection);
    connect(this, &PointLoader::MsgRecomputePoints, m_csvTask,
            &PointLoaderTask::MsgRecomputePointsHandle, Qt::QueuedConnection);
    // Signal-to-signal connection: the end of a recolouring is passed on to the view as
    // MsgUpdateVtkWidget.
    connect(m_csvTask, &PointLoaderTask::MsgRecomputeFinished, this,
            &PointLoader::MsgUpdateVtkWidget, Qt::QueuedConnection);
    m_workerThread->start();
}

PointLoader::~PointLoader()
{
    if (m_workerThread != nullptr) {
        // wait blocks until the thread has ended before the QThread object itself is deleted.
        m_workerThread->quit();
        m_workerThread->wait();
        delete m_workerThread;
    }
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

PointLoader* PointLoader::GetInstance()
{
    return s_instance;
}

int PointLoader::LoadFile(const QString& path, int type)
{
    if (m_csvTask == nullptr) {
        m_errorCode = static_cast<int>(PointLoaderError::Undefined);
        return -1;
    }
    // The busy check comes before the type checks, so a LAS request during a load gets
    // AlreadyLoading, not LasNotSupported.
    if (m_currentTask != nullptr && m_currentTask->IsBusy()) {
        m_errorCode = static_cast<int>(PointLoaderError::AlreadyLoading);
        return -1;
    }
    if (type == kTypeLas) {
        m_errorCode = static_cast<int>(PointLoaderError::LasNotSupported);
        return -1;
    }
    if (type != kTypeCsv) {
        m_errorCode = static_cast<int>(PointLoaderError::Undefined);
        return -1;
    }
    // The task becomes current as soon as the request is sent, before the load succeeds, so
    // RecomputePoints is accepted after a failed load too.
    m_currentTask = m_csvTask;
    m_filePath = path;
    emit MsgLoadPointsFromFile(path);
    return 1;
}

int PointLoader::RecomputePoints()
{
    if (m_currentTask == nullptr) {
        m_errorCode = static_cast<int>(PointLoaderError::Undefined);
        return -1;
    }
    if (m_currentTask->IsBusy()) {
        m_errorCode = static_cast<int>(PointLoaderError::AlreadyLoading);
        return -1;
    }
    emit MsgRecomputePoints();
    return 1;
}

void PointLoader::UpdateView()
{
    if (m_currentTask != nullptr && !m_currentTask->IsBusy()) {
        emit MsgUpdateVtkWidget();
    }
}

void PointLoader::GetPoints(std::vector<PclPointDetail>& points)
{
    if (m_currentTask != nullptr) {
        m_currentTask->GetPoints(points);
    }
}

void PointLoader::GetCloud(const FrameCloud& cloud)
{
    if (m_currentTask != nullptr) {
        m_currentTask->GetCloud(cloud);
    }
}

void PointLoader::ReleasePoints()
{
    // This checks the CSV task itself, not the current one, so points set by SetLoadedPoints can
    // also be freed.
    if (m_csvTask != nullptr && !m_csvTask->IsBusy()) {
        m_csvTask->ReleasePoints();
    }
}

void PointLoader::SetDistanceRange(float minimum, float maximum)
{
    if (m_csvTask != nullptr) {
        m_csvTask->GetColorCoding().SetDistanceColorRange(minimum, maximum);
    }
}

void PointLoader::SetElevationRange(float minimum, float maximum)
{
    if (m_csvTask != nullptr) {
        m_csvTask->GetColorCoding().SetHeightColorRange(minimum, maximum);
    }
}

void PointLoader::SetLidarIdColors(const std::vector<ColorRgb>& colors)
{
    if (m_csvTask != nullptr) {
        m_csvTask->GetColorCoding().SetLidarIdColors(colors);
    }
}

void PointLoader::SetLidarIdColors(const std::vector<RgbColor>& colors)
{
    // Copies each colour channel by channel, keeping the order of the sensor ids.
    std::vector<ColorRgb> converted;
    converted.reserve(colors.size());
    for (const RgbColor& c : colors) {
        converted.push_back(ColorRgb{c.r, c.g, c.b});
    }
    SetLidarIdColors(converted);
}

void PointLoader::SetColorMode(int mode)
{
    // Mode values up to Reflectivity pass; any higher value leaves the current mode unchanged.
    if (m_csvTask != nullptr && mode <= static_cast<int>(ColorCodingMode::Reflectivity)) {
        m_csvTask->GetColorCoding().SetColorMode(static_cast<ColorCodingMode>(mode));
    }
}

void PointLoader::SetLoadedPoints(std::vector<PclPointDetail> points,
                                  std::shared_ptr<const FrameCloudPoints> cloud)
{
    if (m_csvTask == nullptr) {
        return;
    }
    // A null cloud is replaced by an empty one, and the records are still handed over.
    const FrameCloudPoints empty;
    // The CSV task becomes current only when SetPoints reports success, but the view is told to
    // update either way.
    if (m_csvTask->SetPoints(std::move(points), cloud != nullptr ? *cloud : empty)) {
        m_currentTask = m_csvTask;
    }
    emit MsgUpdateVtkWidget();
}

void PointLoader::MsgLoadPercentHandle(int percent)
{
    // A value from 0 to 100 means the load is running or done, so the previous error is cleared.
    if (percent >= 0 && percent <= 100) {
        m_errorCode = static_cast<int>(PointLoaderError::None);
        if (percent == 100) {
            StatusBarPrinter::PrintLabel1(QStringLiteral("points: 0"));
            StatusBarPrinter::PrintLabel2(QStringLiteral("  ") + m_filePath);
        }
        emit MsgLoadPercent(percent);
        return;
    }
    // Any other value is a failure; the reason is taken from the task's result code, or from 0
    // when there is no current task.
    const int result = m_currentTask != nullptr ? m_currentTask->GetResultCode() : 0;
    switch (result) {
        case PointLoaderTask::kResultBadFormat:
            m_errorCode = static_cast<int>(PointLoaderError::InvalidFormat);
            break;
        case PointLoaderTask::kResultTooBig:
            m_errorCode = static_cast<int>(PointLoaderError::TooBig);
            break;
        case PointLoaderTask::kResultCannotOpen:
            m_errorCode = static_cast<int>(PointLoaderError::CannotOpen);
            break;
        default:
            m_errorCode = static_cast<int>(PointLoaderError::Undefined);
            break;
    }
    // Every failure is forwarded as -1, whatever value arrived, e.g. 150 also becomes -1.
    emit MsgLoadPercent(-1);
}
