#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include <QMutex>

#include "points/frame_cloud.h"

// Five frame clouds between a frame source's writer and the view, each slot with its own lock.
// The writer fills the slot after the newest frame and then makes it the newest; the reader
// always takes the newest frame that is complete, once. A frame the writer could not publish,
// or one the reader did not come for before a newer one arrived, is skipped and counted with
// its points; the reader never gets a frame it already had or one that is half written. A
// reader that holds a slot for long only makes the writer pass over that slot: nothing queues
// behind a slow reader.
//
// Publish runs in the writer's thread (the frame timer's, or the GUI thread for rebuilt frames);
// TakeFrameCloud, ReleaseFrameCloud and Reset run in the GUI thread.
class FrameCloudRing {
public:
    static constexpr int32_t kSlotCount = 5;
    static constexpr int kSlotLockMs = 5;

    FrameCloudRing();
    ~FrameCloudRing();
    FrameCloudRing(const FrameCloudRing&) = delete;
    FrameCloudRing& operator=(const FrameCloudRing&) = delete;

    // Tries the lock of the slot at the write position for kSlotLockMs, and when the reader holds
    // that one, of the slot after it; when obtained, empties the slot's cloud, lets fill append
    // the frame's points, makes the slot the newest frame and moves the write position behind
    // it. Returns false, publishing nothing, when both are busy.
    bool Publish(const std::function<void(FrameCloudPoints&)>& fill);

    // 1 with the newest complete frame (shared, not copied) and its slot number, or -1 when no
    // frame arrived since the last take, the slot stays busy for kSlotLockMs, or the previous
    // take was not released. The slot stays locked until ReleaseFrameCloud with that number,
    // called in the same thread.
    int TakeFrameCloud(FrameCloud& cloud, int& index);
    // Unlocks the slot taken under index; nothing for any other index.
    void ReleaseFrameCloud(int index);

    // Locks every slot (waiting), empties the clouds, keeps room for reservePoints points in
    // each when it is above 0, and starts over at slot 0 with no frame to take. Never call it
    // between a take and its release.
    void Reset(size_t reservePoints = 0);

    // Gives every slot room for points points with its memory touched, so that publishing
    // frames up to that size neither allocates nor faults pages in: on a loaded machine a cut
    // that pays for fresh pages is late, the late cut makes bigger frames, and those want more
    // fresh pages. Never shrinks a slot. Waits for each slot in turn; never call it between a
    // take and its release in the same thread.
    void PrepareRoom(size_t points);

    // Frames the writer could not publish because their slot was busy.
    uint64_t UnpublishedCount() const { return m_unpublished.load(std::memory_order_relaxed); }
    // Published frames the reader never took because a newer one was there first, and their
    // points. Any thread.
    uint64_t SkippedCount() const { return m_skipped.load(std::memory_order_relaxed); }
    uint64_t SkippedPoints() const { return m_skippedPoints.load(std::memory_order_relaxed); }

private:
    struct Slot {
        FrameCloud cloud;
        // Guards cloud, sequence and pointsThrough.
        QMutex mutex;
        uint64_t sequence = 0;  // of the frame it holds; 0 when empty
        // Points published up to and including this frame, so that the reader can tell how
        // many points the frames it skipped held.
        uint64_t pointsThrough = 0;
    };

    // Locks the slot at index for the writer within kSlotLockMs.
    bool TryLockForWriting(int32_t index);

    std::array<Slot, kSlotCount> m_slots;
    // Written by the writer under the lock of the slot it names, and by Reset under every
    // slot's lock.
    std::atomic<int32_t> m_writeIndex{0};
    std::atomic<int32_t> m_newestIndex{-1};
    std::atomic<uint64_t> m_lastSequence{0};
    std::atomic<uint64_t> m_unpublished{0};
    uint64_t m_publishedPoints = 0;            // writer only, and Reset under every slot's lock
    uint64_t m_takenSequence = 0;              // reader only
    uint64_t m_takenPointsThrough = 0;         // reader only
    std::atomic<uint64_t> m_skipped{0};        // written by the reader only
    std::atomic<uint64_t> m_skippedPoints{0};  // written by the reader only
    int32_t m_heldIndex = -1;                  // reader only: the slot taken and not yet released
};
