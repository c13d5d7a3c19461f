#pragma once

#include "points/frame_cloud.h"

// A source of finished frame clouds as the view sees it: the live point module and the player
// implement it, each over its own ring, so the view takes frames without knowing either. The
// reader takes the newest frame, adds its points to the scene and releases the slot at once.
// GUI thread.
class FrameCloudSource {
public:
    virtual ~FrameCloudSource() = default;

    // 1 with the newest frame (shared, not copied) and its slot, which stays locked until
    // ReleaseFrameCloud with that slot; -1 when there is no new frame or its slot is busy.
    virtual int TakeFrameCloud(FrameCloud& cloud, int& slot) = 0;
    virtual void ReleaseFrameCloud(int slot) = 0;
};
