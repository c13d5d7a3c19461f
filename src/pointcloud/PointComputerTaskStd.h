#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QPointer>

#include "pointcloud/PointComputerTask.h"

class LidarProxy;
class QTimer;

// The decoding worker of a live sensor: every 10 ms while sampling it pulls the sensor's
// buffered point bytes through the sensor's proxy and decodes them into the current frame.
// Made in the owner's thread, then moved into its worker thread; see PointComputerTask.
class PointComputerTaskStd : public PointComputerTask {
    Q_OBJECT
public:
    static constexpr int32_t kInputCapacity = 2 * 1024 * 1024;
    static constexpr int kPullIntervalMs = 10;
    // The records merged under one hold of the frame lock, so that a cut never waits for more.
    static constexpr size_t kMergePieceRecords = 4096;

    // Registers the input buffer with the proxy and connects the pull to the proxy's copy
    // directly, so the copy runs in this worker's thread. The proxy is not owned and must outlive
    // every pull.
    explicit PointComputerTaskStd(LidarProxy* proxy);
    ~PointComputerTaskStd() override;

    void SetExtrinsic(const ExtrinsicPose& pose) override;
    void ReloadExtrinsic() override;

public slots:
    // Starts or stops the 10 ms pull; the timer is made on the first call, in this thread.
    void MsgSetSampleStateHandle(bool is_sample) override;
    // Both do nothing while the pull timer runs.
    void MsgRecomputeHandle() override;
    void MsgGenerateCalibratingPointHandle() override;

private slots:
    void UpdatePointsTimeoutHandle();

private:
    // Decodes the whole packets at the start of count bytes of the input into the pull buffers
    // while room lasts, and counts the packets behind them as dropped. Runs without the frame
    // lock: transform is the caller's copy. Returns the bytes of the packets decoded.
    size_t DecodeInput(size_t count, const ExtrinsicTransform& transform, const FrameRoom& room);
    // Appends the pull to the current frame, with the raw records of the first accepted bytes
    // of the input, in pieces of whole packets, each under the frame lock; empties the pull
    // buffers.
    void MergePull(size_t accepted);
    bool PullTimerActive() const;

    std::unique_ptr<uint8_t[]> m_input;
    int32_t m_inputCount = 0;
    QTimer* m_pullTimer = nullptr;  // owned; lives in the worker thread
    QPointer<LidarProxy> m_proxy;
    // The current pull's display points, records, and for each display point its record's
    // position in the pull. Emptied after every merge, keeping their room.
    DisplayCloud m_pullPoints;
    std::vector<PclPointDetail> m_pullRecords;
    std::vector<int32_t> m_pullIndices;
};
