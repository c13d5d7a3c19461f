#include "files/PointLoader.h"

#include <utility>

#include <QMutexLocker>
#include <QThread>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

namespace {

PointLoader* s_instance = nullptr;

}  // namespace

PointLoader::PointLoader() : QObject(nullptr)
{
    if (s_instance != nullptr) {
        return;
    }
    s_instance = this;
    m_workerThread = new QThread();
    m_workerThread->setObjectName(QStringLiteral("PointLoader"));
    m_workerThread->start();
}

PointLoader::~PointLoader()
{
    if (m_workerThread != nullptr) {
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

void PointLoader::GetCloud(const FrameCloud& cloud)
{
    if (cloud == nullptr) {
        return;
    }
    QMutexLocker lock(&m_loadedMutex);
    if (m_cloud != nullptr) {
        *cloud = *m_cloud;
    } else {
        cloud->clear();
    }
}

void PointLoader::GetPoints(std::vector<PclPointDetail>& points)
{
    QMutexLocker lock(&m_loadedMutex);
    points = m_points;
}

void PointLoader::SetLoadedPoints(std::vector<PclPointDetail> points,
                                  std::shared_ptr<const FrameCloudPoints> cloud)
{
    {
        QMutexLocker lock(&m_loadedMutex);
        m_points = std::move(points);
        m_cloud = std::move(cloud);
    }
    emit MsgUpdateVtkWidget();
}

void PointLoader::SetColorMode(ColorCodingMode mode) {}

void PointLoader::SetDistanceRange(float min, float max) {}

void PointLoader::SetElevationRange(float min, float max) {}

void PointLoader::SetLidarIdColors(const std::vector<RgbColor>& colors) {}

int PointLoader::RecomputePoints()
{
    return -1;
}
