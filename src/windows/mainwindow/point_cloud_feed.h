#pragma once

class AnalyzePclModule;
class ComputePclModule;
class ExternalParamWindow;
class Kyt_pcl_visualizer;
class PointLoader;
class TuvPlayer;
class UpdatePointCloudHandler;
class ViewerCore;

// The modules whose points the main view shows. Any may be null: what it would give stays out.
struct PointCloudFeedModules {
    ComputePclModule* live = nullptr;
    TuvPlayer* player = nullptr;
    PointLoader* loader = nullptr;
    ViewerCore* core = nullptr;
    AnalyzePclModule* analysis = nullptr;
};

// A new frame handler on visualizer that reads the modules and listens to their signals. The
// modules and the visualizer must outlive it; the caller owns it. GUI thread.
UpdatePointCloudHandler* MakePointCloudHandler(Kyt_pcl_visualizer* visualizer,
                                               const PointCloudFeedModules& modules);

// Lets the extrinsic tool place the handler's calibration clouds by its table and switch the
// handler in and out of calibration. Both must outlive the connections' use.
void ConnectExtrinsicTool(ExternalParamWindow* tool, UpdatePointCloudHandler* handler);
