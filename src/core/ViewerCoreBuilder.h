#pragma once

class ComputePclModule;
class DeviceManager;
class LidarObjManager;
class LidarProxyManager;
class NetworkAdapterInfoManager;
class PclSaver;
class PointLoader;
class QObject;
class StatusBarPrinter;
class TuvPlayer;
class UpdateFirmwareModule;
class ViewerConfig;
class ViewerIniter;
class WebServiceManager;

// Makes the managers the application core holds. Most of them belong to libraries above the
// core's, so the program hands the core a builder instead of the core naming their
// constructors. The core calls each function once, in its fixed order, while the first core is
// constructed; a manager built later may therefore reach the earlier ones through their
// instance getters. Each returns a parentless object that lives for the whole run (the core
// never deletes it), or null for a manager this build leaves out, as this base class does for
// all of them. GUI thread.
class ViewerCoreBuilder {
public:
    virtual ~ViewerCoreBuilder() = default;

    virtual ViewerConfig* MakeViewerConfig() { return nullptr; }
    virtual StatusBarPrinter* MakeStatusBarPrinter() { return nullptr; }
    virtual PclSaver* MakePclSaver() { return nullptr; }
    virtual NetworkAdapterInfoManager* MakeNetworkAdapterInfoManager() { return nullptr; }
    virtual TuvPlayer* MakeTuvPlayer() { return nullptr; }
    virtual DeviceManager* MakeDeviceManager() { return nullptr; }
    // Follows the device manager built just before it (null when there is none).
    virtual LidarProxyManager* MakeLidarProxyManager(DeviceManager* deviceManager)
    {
        return nullptr;
    }
    // The live point module, with the proxy manager and the recorder built before it (either
    // may be null).
    virtual ComputePclModule* MakeComputePclModule(LidarProxyManager* proxyManager,
                                                   PclSaver* recorder)
    {
        return nullptr;
    }
    // The area analysis module, made as its own single instance; the core keeps it only to
    // delete it when the core ends.
    virtual QObject* MakeAnalyzePclModule() { return nullptr; }
    virtual UpdateFirmwareModule* MakeUpdateFirmwareModule() { return nullptr; }
    virtual PointLoader* MakePointLoader() { return nullptr; }
    virtual LidarObjManager* MakeLidarObjManager() { return nullptr; }
    // The recorded-file converter; the core keeps it only as the tool "Vrk to las tool".
    virtual QObject* MakeFileConverterManager() { return nullptr; }
    virtual WebServiceManager* MakeWebServiceManager() { return nullptr; }
    virtual ViewerIniter* MakeViewerIniter() { return nullptr; }
};
