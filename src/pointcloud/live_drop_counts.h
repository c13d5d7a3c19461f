#pragma once

#include <cstdint>

// What the live pipeline dropped under load since its manager was made: whole packets on
// frames that were full, and whole frames that never reached the view. Dropped frames are also
// counted in display points, so that what was sent can be matched with what was shown.
struct LiveDropCounts {
    uint64_t packetsOnFullFrames = 0;
    uint64_t framesUnpublished = 0;  // the ring had no free slot
    uint64_t framesSkipped = 0;      // replaced by a newer frame before the view took them
    // Of the unpublished and skipped frames, and of sensors left out of a published frame
    // because their worker's lock was busy.
    uint64_t pointsInDroppedFrames = 0;
};
