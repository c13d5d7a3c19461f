#pragma once

#include <cstdint>

#include <QMutex>

#include "core/ByteRingBuffer.h"

// One per-sensor ring of a hub's point distributor: whole point packets of one slot and sensor
// id, written by the distributor's thread and taken by the sensor's point worker. Writes and
// takes pass each other without a lock; emptying, which the distributor does while a worker
// may be taking, waits for a take in progress so that the take either finishes before the ring
// is emptied or starts after it, and never sees a half-moved read position.
class HubPointRing {
public:
    HubPointRing() = default;
    HubPointRing(const HubPointRing&) = delete;
    HubPointRing& operator=(const HubPointRing&) = delete;

    // Distributor thread, at construction: false when the storage cannot be obtained (the ring
    // then takes nothing and gives nothing).
    bool Allocate(uint32_t size);

    // Distributor thread: count when the packet was stored, -1 when it does not fit.
    int Write(const uint8_t* packet, uint32_t count);
    // Distributor thread: discards every byte written so far.
    void Clear();

    // Reader thread: every buffered byte, oldest first; their number, 0 when empty, -1 with
    // nothing taken when capacity is smaller than the bytes buffered.
    int ReadAll(uint8_t* destination, uint32_t capacity);

    uint32_t Used() const { return m_ring.Used(); }
    uint32_t Size() const { return m_ring.Size(); }

private:
    ByteRingBuffer m_ring;
    // Keeps ReadAll and Clear apart: both move the read position of m_ring.
    QMutex m_readMutex;
};
