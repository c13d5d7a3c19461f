#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <QObject>

#include "devices/HubPointRing.h"

class QTimer;

// The point distributor of one hub: while the hub samples it takes everything the hub's SDK
// link has buffered every 9 ms and appends each packet to the ring of the sensor its header
// names (slot 1..9, sensor id 1..3), from which that sensor's proxy takes the bytes.
//
// Made in the GUI thread, then moved into the hub's distributor thread: its slots are reached
// through queued signals only. GetRing may be called from any thread. The rings are shared with
// whoever holds a ring, so a proxy that still holds one when the hub goes away takes from valid,
// silent storage instead of freed memory.
class HubPointDataHandler : public QObject {
    Q_OBJECT
public:
    // Copies the hub link's buffered point bytes into buffer; the count copied, 0 or less when
    // there is nothing to take. Called in the distributor's thread.
    using PointSource = std::function<int(uint8_t* buffer, uint32_t capacity)>;

    static constexpr int kSlotCount = 9;
    static constexpr int kLidarIdCount = 3;
    static constexpr int kRingCount = kSlotCount * kLidarIdCount;
    static constexpr uint32_t kRingSize = 2 * 1024 * 1024;
    static constexpr uint32_t kReadBufferSize = 2 * 1024 * 1024;
    static constexpr int kDistributeIntervalMs = 9;

    // Obtains the rings and the read buffer at once; the timer is made on first use.
    explicit HubPointDataHandler(PointSource source);
    ~HubPointDataHandler() override;

    // The ring of slot slotIndex + 1 and sensor id lidarIndex + 1; null outside 0..8 and 0..2.
    std::shared_ptr<HubPointRing> GetRing(int slotIndex, int lidarIndex) const;

    // Appends the whole packets of size bytes of a hub stream to their rings; see the .cpp for
    // what ends the walk. Distributor thread.
    void Distribute(const uint8_t* data, size_t size);

    // Packets that found their ring full, since construction.
    uint64_t DroppedPackets() const { return m_dropped.load(std::memory_order_relaxed); }

public slots:
    void MsgDistributeStateChanged(bool is_distribute);
    // Empties every ring, then answers with MsgSubLidarChangeFinished.
    void MsgSubLidarChangedHandle();

signals:
    void MsgSubLidarChangeFinished();

private slots:
    void GetDataTimeoutHandle();

private:
    PointSource m_source;
    using Rings = std::array<HubPointRing, kRingCount>;
    const std::shared_ptr<Rings> m_rings;
    QTimer* m_timer = nullptr;  // owned; lives in the distributor's thread
    std::unique_ptr<uint8_t[]> m_readBuffer;
    std::atomic<uint64_t> m_dropped{0};
};
