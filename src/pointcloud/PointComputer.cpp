/*
 * Wraps one sensor's PointComputerTaskStd worker in a QThread of its own. The constructor makes
 * the worker, moves it into the thread, wires queued signals for sampling, recomputing and
 * calibration points, and starts the thread. Most forwarders call the worker directly in the
 * caller's thread and return a neutral value when there is no worker. The worker's finish signals
 * come back queued and are emitted again by this object. The destructor stops the thread, which
 * deletes the worker, then detaches the proxy's raw-data buffer.
 */
#include "PointComputer.h"

#include <QThread>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "devices/LidarProxy.h"
#include "points/FrameCloudSink.h"
#include "points/LidarColorCoding.h"
#include "pointcloud/PointComputerTaskStd.h"

PointComputer::PointComputer(LidarProxy* proxy) : QObject(nullptr), m_proxy(proxy)
{
    // A null proxy leaves the id empty, so the thread is named "PointComputer " with nothing after
    // it.
    if (proxy != nullptr) {
        m_lidarId = proxy->GetCode();
    }
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("PointComputer ") + m_lidarId);
    // Made in the caller's thread and then moved, so the worker's slots reached through queued
    // signals run in m_thread's event loop.
    m_worker = new PointComputerTaskStd(proxy);
    m_worker->moveToThread(m_thread);

    // deleteLater on finished makes the worker's deletion part of the thread's shutdown, before
    // the destructor's wait returns.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Queued on purpose: these signals are emitted in this object's thread, and the handlers must
    // run in the worker's thread, one after another.
    connect(this, &PointComputer::MsgSetSampleState, m_worker,
            &PointComputerTaskStd::MsgSetSampleStateHandle, Qt::QueuedConnection);
    connect(this, &PointComputer::MsgRecompute, m_worker, &PointComputerTaskStd::MsgRecomputeHandle,
            Qt::QueuedConnection);
    connect(this, &PointComputer::MsgGenerateCalibratingPoints, m_worker,
            &PointComputerTaskStd::MsgGenerateCalibratingPointHandle, Qt::QueuedConnection);
    // The worker emits in its own thread, so the finish is queued into this object's thread before
    // it is emitted again from here.
    connect(m_worker, &PointComputerTask::MsgRecomputeFinished, this,
            &PointComputer::MsgRecomputeFinishedHandle, Qt::QueuedConnection);
    // A signal-to-signal connection, so the lidar id reaches this object's listeners unchanged.
    connect(m_worker, &PointComputerTask::MsgGenerateCalibratingPointsFinished, this,
            &PointComputer::MsgGenerateCalibratingPointsFinished, Qt::QueuedConnection);
    // The thread starts only after every connection exists.
    m_thread->start(QThread::InheritPriority);
}

PointComputer::~PointComputer()
{
    // wait blocks until the event loop has returned, including any handler that was still running
    // in it.
    m_thread->quit();
    m_thread->wait();
    // The worker was deleted as its thread finished. The thread object is deleted here rather
    // than deferred, so that nothing of it outlives its owner.
    delete m_thread;
    m_worker = nullptr;
    // The proxy must not keep pointers into the deleted worker's input buffer.
    if (m_proxy != nullptr) {
        // m_proxy is a QPointer, so a proxy that was already destroyed reads as null and is
        // skipped here.
        m_proxy->RegisterRawDataBuffer(nullptr, 0, nullptr);
    }
}

LidarProxy* PointComputer::GetProxy() const
{
    return m_proxy;
}

int32_t PointComputer::GetDeviceIndex() const
{
    // Without a worker this reports 0, the same value as the first real device index.
    return m_worker != nullptr ? m_worker->GetDeviceIndex() : 0;
}

bool PointComputer::IsExtrinsicEnabled() const
{
    return m_worker != nullptr && m_worker->IsExtrinsicEnabled();
}

LidarColorCoding* PointComputer::GetColorCoding() const
{
    return m_worker != nullptr ? m_worker->GetColorCoding() : nullptr;
}

void PointComputer::ClearFrames()
{
    if (m_worker != nullptr) {
        m_worker->ClearFrames();
    }
}

void PointComputer::GetCalibratingCloud(FrameCloudPoints& cloud)
{
    // The early return leaves cloud untouched; only with a worker is it emptied before the sink
    // appends.
    if (m_worker == nullptr) {
        return;
    }
    cloud.clear();
    FrameCloudSink sink(cloud);
    m_worker->AppendCalibratingCloud(sink);
}

void PointComputer::GetExtrinsic(ExtrinsicPose& pose) const
{
    if (m_worker != nullptr) {
        pose = m_worker->GetExtrinsic();
    }
}

bool PointComputer::AppendLastFrameCloud(FrameCloudPoints& cloud)
{
    if (m_worker == nullptr) {
        // No worker counts as success, so the manager adds nothing to its left-out points for this
        // sensor.
        return true;
    }
    FrameCloudSink sink(cloud);
    return m_worker->AppendLastFrameCloud(sink);
}

size_t PointComputer::LastClosedPointCount() const
{
    return m_worker != nullptr ? m_worker->LastClosedPointCount() : 0;
}

uint64_t PointComputer::DroppedPackets() const
{
    return m_worker != nullptr ? m_worker->DroppedPackets() : 0;
}

void PointComputer::AppendWindowRecords(int32_t k, std::vector<PclPointDetail>& records)
{
    if (m_worker != nullptr) {
        m_worker->AppendWindowRecords(k, records);
    }
}

void PointComputer::AppendWindowShownRecords(int32_t k, std::vector<PclPointDetail>& records)
{
    if (m_worker != nullptr) {
        m_worker->AppendWindowShownRecords(k, records);
    }
}

void PointComputer::AppendWindowCloud(int32_t k, FrameCloudPoints& cloud)
{
    if (m_worker != nullptr) {
        FrameCloudSink sink(cloud);
        m_worker->AppendWindowCloud(k, sink);
    }
}

void PointComputer::SetCalibrating(bool on)
{
    if (m_worker != nullptr) {
        m_worker->SetCalibrating(on);
    }
}

void PointComputer::SetCalibrationTarget(bool on)
{
    if (m_worker != nullptr) {
        m_worker->SetCalibrationTarget(on);
    }
}

void PointComputer::SetColorMode(ColorCodingMode mode)
{
    if (m_worker != nullptr) {
        m_worker->GetColorCoding()->SetColorMode(mode);
    }
}

void PointComputer::SetExtrinsic(const ExtrinsicPose& pose)
{
    if (m_worker != nullptr) {
        m_worker->SetExtrinsic(pose);
    }
}

void PointComputer::ReloadExtrinsic()
{
    if (m_worker != nullptr) {
        m_worker->ReloadExtrinsic();
    }
}

void PointComputer::SetTagFilter(int32_t value)
{
    if (m_worker != nullptr) {
        m_worker->SetTagFilter(value);
    }
}

void PointComputer::SetIntegralFrameCount(int32_t n)
{
    if (m_worker != nullptr) {
        m_worker->SetIntegralFrameCount(n);
    }
}

void PointComputer::SetHighlighted(bool on)
{
    if (m_worker != nullptr) {
        m_worker->SetHighlighted(on);
    }
}

void PointComputer::SetDeviceIndex(int32_t index)
{
    if (m_worker != nullptr) {
        m_worker->SetDeviceIndex(index);
    }
}

void PointComputer::SetDisplayEnabled(bool on)
{
    if (m_worker != nullptr) {
        m_worker->SetDisplayEnabled(on);
    }
    // The flag is stored even without a worker, so IsDisplayEnabled always follows the last call.
    m_display = on;
}

void PointComputer::StartSampling()
{
    // Only the signal is emitted here; the worker acts on it after the events already queued in
    // its thread.
    emit MsgSetSampleState(true);
}

void PointComputer::StopSampling()
{
    emit MsgSetSampleState(false);
}

void PointComputer::AdvanceFrame(FramePacketRecorder* recorder)
{
    if (m_worker != nullptr) {
        m_worker->AdvanceFrame(recorder);
    }
}

void PointComputer::TrimFramePool()
{
    if (m_worker != nullptr) {
        m_worker->TrimFramePool();
    }
}

void PointComputer::MsgRecomputeFinishedHandle()
{
    // Relayed without arguments; the manager counts one of these per computer for each rebuild
    // step.
    emit MsgRecomputeFinished();
}
