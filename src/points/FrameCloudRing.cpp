#include "FrameCloudRing.h"

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

FrameCloudRing::FrameCloudRing()
{
    for (Slot& slot : m_slots) {
        slot.cloud = MakeFrameCloud();
    }
}

FrameCloudRing::~FrameCloudRing() = default;

bool FrameCloudRing::TryLockForWriting(int32_t index)
{
    return m_slots[static_cast<size_t>(index)].mutex.tryLock(kSlotLockMs);
}

bool FrameCloudRing::Publish(const std::function<void(FrameCloudPoints&)>& fill)
{
    // The reader holds at most one slot, so of two neighbours one is free unless a Reset holds
    // them all.
    int32_t index = m_writeIndex.load(std::memory_order_acquire);
    if (!TryLockForWriting(index)) {
        index = (index + 1) % kSlotCount;
        if (!TryLockForWriting(index)) {
            m_unpublished.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    }
    Slot& slot = m_slots[static_cast<size_t>(index)];
    slot.cloud->clear();
    if (fill) {
        fill(*slot.cloud);
    }
    slot.cloud->width = static_cast<uint32_t>(slot.cloud->points.size());
    slot.cloud->height = 1;
    slot.sequence = m_lastSequence.fetch_add(1, std::memory_order_relaxed) + 1;
    m_publishedPoints += slot.cloud->points.size();
    slot.pointsThrough = m_publishedPoints;
    m_newestIndex.store(index, std::memory_order_release);
    m_writeIndex.store((index + 1) % kSlotCount, std::memory_order_release);
    slot.mutex.unlock();
    return true;
}

int FrameCloudRing::TakeFrameCloud(FrameCloud& cloud, int& index)
{
    const int32_t newest = m_newestIndex.load(std::memory_order_acquire);
    if (newest < 0 || m_heldIndex >= 0) {
        return -1;
    }
    Slot& slot = m_slots[static_cast<size_t>(newest)];
    if (!slot.mutex.tryLock(kSlotLockMs)) {
        return -1;
    }
    // Whatever the slot holds once it is locked is a whole frame: the writer fills a slot only
    // under its lock. It may even be newer than the one named when the take began.
    if (slot.sequence <= m_takenSequence) {
        slot.mutex.unlock();
        return -1;
    }
    m_skipped.fetch_add(slot.sequence - m_takenSequence - 1, std::memory_order_relaxed);
    m_skippedPoints.fetch_add(slot.pointsThrough - slot.cloud->points.size() - m_takenPointsThrough,
                              std::memory_order_relaxed);
    m_takenSequence = slot.sequence;
    m_takenPointsThrough = slot.pointsThrough;
    m_heldIndex = newest;
    cloud = slot.cloud;
    index = newest;
    return 1;
}

void FrameCloudRing::ReleaseFrameCloud(int index)
{
    // Unlocking a slot this reader does not hold would break the writer's exclusion.
    if (index >= 0 && index == m_heldIndex) {
        m_heldIndex = -1;
        m_slots[static_cast<size_t>(index)].mutex.unlock();
    }
}

void FrameCloudRing::PrepareRoom(size_t points)
{
    for (Slot& slot : m_slots) {
        {
            QMutexLocker lock(&slot.mutex);
            if (slot.cloud->points.capacity() >= points) {
                continue;
            }
        }
        // Made outside the slot's lock, which the writer and reader only try for a moment:
        // constructing the points writes every page once, and the room stays when they go.
        FrameCloud fresh = MakeFrameCloud();
        fresh->points.resize(points);
        fresh->points.clear();
        QMutexLocker lock(&slot.mutex);
        FrameCloudPoints& old = *slot.cloud;
        if (old.points.capacity() < points) {
            fresh->points.insert(fresh->points.end(), old.points.begin(), old.points.end());
            fresh->width = old.width;
            fresh->height = old.height;
            // A reader that still holds the old cloud keeps it alive until it lets go.
            slot.cloud.swap(fresh);
        }
    }
}

void FrameCloudRing::Reset(size_t reservePoints)
{
    for (Slot& slot : m_slots) {
        slot.mutex.lock();
    }
    for (Slot& slot : m_slots) {
        slot.cloud->clear();
        if (reservePoints > 0) {
            slot.cloud->points.reserve(reservePoints);
        }
        slot.sequence = 0;
    }
    m_writeIndex.store(0, std::memory_order_release);
    m_newestIndex.store(-1, std::memory_order_release);
    // Frames cleared here were never skipped by the reader.
    m_takenSequence = m_lastSequence.load(std::memory_order_relaxed);
    m_takenPointsThrough = m_publishedPoints;
    for (Slot& slot : m_slots) {
        slot.mutex.unlock();
    }
}
