/*
 * Builds each core service of the viewer and hands it back to the caller. Most makers only
 * construct the service; the live point, analysis and firmware makers also wire the new module to
 * the device manager held by the ViewerCore singleton. They skip that wiring silently when there
 * is no core or it has no device manager yet, so the device manager must exist before they run.
 * The object-model manager instead gets a lookup that goes through the ViewerIniter singleton on
 * each call.
 */
#include "app/ViewerCoreBuilderImpl.h"

#include <QPointer>

#include "app/ViewerIniter.h"
#include "app/protocol_secrets.h"
#include "core/StatusBarPrinter.h"
#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "devices/DeviceManager.h"
#include "devices/LidarProxyManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "files/FileConverterManager.h"
#include "files/PclSaver.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "firmware/UpdateFirmwareModule.h"
#include "lidar_visualizer/LidarObjIniter.h"
#include "lidar_visualizer/LidarObjManager.h"
#include "pointcloud/ComputePclModule.h"
#include "pointcloud/analysis/AnalyzePclModule.h"
#include "notices/WebServiceManager.h"

// The stored folders are used only by MakeViewerConfig.
ViewerCoreBuilderImpl::ViewerCoreBuilderImpl(const QString& programDir,
                                             const QString& userConfigDir)
    : m_programDir(programDir), m_userConfigDir(userConfigDir)
{
}

ViewerConfig* ViewerCoreBuilderImpl::MakeViewerConfig()
{
    // An empty program folder selects the default constructor, and the user config folder is then
    // ignored.
    ViewerConfig* config = m_programDir.isEmpty() ? new ViewerConfig()
                                                  : new ViewerConfig(m_programDir, m_userConfigDir);
    // Protocol secrets are applied before the config is returned.
    ApplyProtocolSecrets(*config);
    return config;
}

StatusBarPrinter* ViewerCoreBuilderImpl::MakeStatusBarPrinter()
{
    return new StatusBarPrinter();
}

PclSaver* ViewerCoreBuilderImpl::MakePclSaver()
{
    return new PclSaver();
}

NetworkAdapterInfoManager* ViewerCoreBuilderImpl::MakeNetworkAdapterInfoManager()
{
    return new NetworkAdapterInfoManager();
}

TuvPlayer* ViewerCoreBuilderImpl::MakeTuvPlayer()
{
    return new TuvPlayer();
}

DeviceManager* ViewerCoreBuilderImpl::MakeDeviceManager()
{
    return new DeviceManager();
}

LidarProxyManager* ViewerCoreBuilderImpl::MakeLidarProxyManager(DeviceManager* deviceManager)
{
    return new LidarProxyManager(deviceManager);
}

ComputePclModule* ViewerCoreBuilderImpl::MakeComputePclModule(LidarProxyManager* proxyManager,
                                                              PclSaver* recorder)
{
    auto* module = new ComputePclModule(proxyManager, recorder);
    // The device manager sits below the live point module and asks it through a query.
    ViewerCore* core = ViewerCore::GetInstance();
    if (DeviceManager* devices = core != nullptr ? core->GetDeviceManager() : nullptr) {
        // The device manager gets a query that reports whether this module is calibrating, with no
        // direct link to the module.
        devices->SetCalibrationQuery([module] { return module->IsCalibrating(); });
    }
    return module;
}

QObject* ViewerCoreBuilderImpl::MakeAnalyzePclModule()
{
    // The analysis module is a singleton: it is created here, fetched back and returned as a
    // QObject.
    AnalyzePclModule::CreateInstance();
    AnalyzePclModule* module = AnalyzePclModule::GetInstance();
    // Picks on live points wait for the devices to stop sampling.
    ViewerCore* core = ViewerCore::GetInstance();
    if (DeviceManager* devices = core != nullptr ? core->GetDeviceManager() : nullptr) {
        // The QPointer turns null once the device manager is destroyed, so the query then returns
        // false.
        module->SetSamplingQuery([devices = QPointer<DeviceManager>(devices)] {
            return devices != nullptr && devices->IsSampling();
        });
    }
    return module;
}

UpdateFirmwareModule* ViewerCoreBuilderImpl::MakeUpdateFirmwareModule()
{
    auto* module = new UpdateFirmwareModule();
    // The device manager sits below the upgrade module and asks it through a signal.
    ViewerCore* core = ViewerCore::GetInstance();
    if (DeviceManager* devices = core != nullptr ? core->GetDeviceManager() : nullptr) {
        // By Qt's rule, the connection is dropped when either the device manager or the module is
        // destroyed.
        QObject::connect(devices, &DeviceManager::MsgRefreshUpgradeHandlers, module,
                         &UpdateFirmwareModule::RefreshHandlers);
    }
    return module;
}

PointLoader* ViewerCoreBuilderImpl::MakePointLoader()
{
    return new PointLoader();
}

LidarObjManager* ViewerCoreBuilderImpl::MakeLidarObjManager()
{
    // The model sets belong to the initialiser, built after the manager: look them up through
    // it each time.
    return new LidarObjManager([](int modelType) -> LidarObjModelRegistry* {
        ViewerIniter* initer = ViewerIniter::GetInstance();
        LidarObjIniter* models = initer != nullptr ? initer->GetLidarObjIniter() : nullptr;
        return models != nullptr ? models->GetModelRegistry(modelType) : nullptr;
    });
}

QObject* ViewerCoreBuilderImpl::MakeFileConverterManager()
{
    return new FileConverterManager();
}

WebServiceManager* ViewerCoreBuilderImpl::MakeWebServiceManager()
{
    return new WebServiceManager();
}

ViewerIniter* ViewerCoreBuilderImpl::MakeViewerIniter()
{
    // Plain construction with no wiring; each of these makers returns a new object.
    return new ViewerIniter();
}
