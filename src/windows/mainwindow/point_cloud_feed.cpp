/*
 * Wires a new UpdatePointCloudHandler to whichever point sources exist. It fills the handler's
 * Sources with lambdas that pull data from the live computation, the loader, the viewer core and
 * the analysis module, then connects each module's update signals to the handler's slots. Each
 * lambda and each connection is made only for a module that is non-null. The handler is the
 * context object of every connection, so Qt drops the connections when the handler is deleted. A
 * second function lets the extrinsic tool push its table and its calibration state into the same
 * handler.
 */
#include "windows/mainwindow/point_cloud_feed.h"

#include <QMap>
#include <QObject>

#include "core/ExtrinsicPose.h"
#include "core/ViewerCore.h"
#include "core/pcl_play_mode.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "pointcloud/ComputePclModule.h"
#include "pointcloud/analysis/AnalyzePclModule.h"
#include "pointcloud/view/feed/UpdatePointCloudHandler.h"
#include "windows/devicepanel/ExternalParamWindow.h"

UpdatePointCloudHandler* MakePointCloudHandler(Kyt_pcl_visualizer* visualizer,
                                               const PointCloudFeedModules& modules)
{
    ComputePclModule* live = modules.live;
    TuvPlayer* player = modules.player;
    PointLoader* loader = modules.loader;
    ViewerCore* core = modules.core;
    AnalyzePclModule* analysis = modules.analysis;

    // Each member is filled only when its module is non-null; otherwise it keeps whatever default
    // Sources gives it.
    UpdatePointCloudHandler::Sources sources;
    if (live != nullptr) {
        sources.live = live;
        sources.calibratingCloud = [live](const QString& id, const FrameCloud& cloud) {
            live->GetCalibratingCloud(id, cloud);
        };
        // Builds a fresh map on each call, fills it with every lidar's extrinsics and returns it
        // by value.
        sources.sensorExtrinsics = [live] {
            QMap<QString, ExtrinsicPose> poses;
            live->GetAllLidarExtrinsics(poses);
            return poses;
        };
        sources.recomputeLive = [live] { live->Recompute(); };
    }
    // Set even when player is null; the player's signals are connected further down only when it
    // is not.
    sources.playback = player;
    if (loader != nullptr) {
        sources.loadedCloud = [loader](const FrameCloud& cloud) { loader->GetCloud(cloud); };
    }
    if (core != nullptr) {
        sources.playMode = [core] { return core->GetPlayMode(); };
        sources.playModeAnnouncements = [core] { return core->GetPlayModeAnnouncements(); };
    }
    if (analysis != nullptr) {
        sources.analyzePick = [analysis](const analyze_pcl::AreaPick& pick) {
            return analysis->Pick(pick);
        };
        // Yields null when the analysis module has no data set, instead of dereferencing it.
        sources.pickedCloud = [analysis]() -> std::shared_ptr<const FrameCloudPoints> {
            const auto dataSet = analysis->GetDataSet();
            return dataSet != nullptr ? dataSet->cloud : nullptr;
        };
    }

    // The handler is built first because every connection below uses it as receiver or context.
    auto* handler = new UpdatePointCloudHandler(visualizer, std::move(sources));
    if (live != nullptr) {
        QObject::connect(live, &ComputePclModule::MsgUpdatePointFrame, handler,
                         &UpdatePointCloudHandler::MsgUpdateRealtimePointsBaseFrameHandle);
        QObject::connect(live, &ComputePclModule::MsgUpdateRecomputePoints, handler,
                         &UpdatePointCloudHandler::MsgUpdateRealtimeRecomputePointsBaseFrameHandle);
        QObject::connect(live, &ComputePclModule::MsgUpdateCalibratingPoints, handler,
                         &UpdatePointCloudHandler::MsgUpdateCalibratingPointsHandle);
    }
    if (player != nullptr) {
        QObject::connect(player, &TuvPlayer::MsgUpdatePointFrame, handler,
                         &UpdatePointCloudHandler::MsgUpdatePlaybackPointsBaseFrameHandle);
        QObject::connect(player, &TuvPlayer::MsgUpdateRecomputePoints, handler,
                         &UpdatePointCloudHandler::MsgUpdatePlaybackRecomputePointsBaseFrameHandle);
    }
    if (loader != nullptr) {
        QObject::connect(loader, &PointLoader::MsgUpdateVtkWidget, handler,
                         &UpdatePointCloudHandler::MsgUpdateLoadPointsHandle);
    }
    if (core != nullptr) {
        QObject::connect(core, &ViewerCore::MsgPclPlayhModeChanged, handler,
                         &UpdatePointCloudHandler::MsgViewerPlayModeChangedHandle);
    }
    if (core != nullptr && loader != nullptr) {
        // A loaded file's points are shown and picked only in its own play mode; leaving it
        // frees them, and opening the file again reads them anew.
        QObject::connect(core, &ViewerCore::MsgPclPlayhModeChanged, handler, [loader](int mode) {
            // This lambda was connected after the handler's own slot for the same signal, so it
            // runs after that slot: the handler learns the new mode before the loader frees any
            // points.
            if (mode != PclPlayMode::kCsvFile && mode != PclPlayMode::kLasFile) {
                loader->ReleasePoints();
            }
        });
    }
    if (analysis != nullptr) {
        QObject::connect(analysis, &AnalyzePclModule::PickFinished, handler,
                         &UpdatePointCloudHandler::OnPickFinished);
    }
    return handler;
}

void ConnectExtrinsicTool(ExternalParamWindow* tool, UpdatePointCloudHandler* handler)
{
    // The table is read anew from the tool on every change signal and handed to the handler whole.
    QObject::connect(tool, &ExternalParamWindow::MsgTableExtrinsicChanged, handler,
                     [tool, handler] {
                         QMap<QString, ExtrinsicPose> table;
                         tool->GetTableExtrinsics(table);
                         handler->MsgExternalToolExtrinsicChangedHandle(table);
                     });
    QObject::connect(tool, &ExternalParamWindow::MsgCaliStateChanged, handler,
                     &UpdatePointCloudHandler::MsgExtrinsicCaliStateChangedHandle);
}
