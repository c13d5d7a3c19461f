#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include "core/pcl_play_mode.h"

class ComputePclModule;
class DeviceManager;
class LidarObjManager;
class LidarProxyManager;
class NetworkAdapterInfoManager;
class PclSaver;
class PointLoader;
class StatusBarPrinter;
class TuvPlayer;
class UpdateFirmwareModule;
class ViewerConfig;
class ViewerCoreBuilder;
class ViewerIniter;
class WebServiceManager;

// The name under which the core keeps the recorded-file converter.
constexpr char kVrkToLasToolName[] = "Vrk to las tool";

// The application core: the one object through which every subsystem reaches the long-lived
// managers. The first core builds them once, in a fixed order, through the builder it is given,
// and keeps them for the whole run together with the named tools and the play mode.
// GUI thread. The manager pointers are written only while the first core is constructed, each
// right after its manager is built and before any worker that reads them starts, so other
// threads read them afterwards without a lock.
class ViewerCore : public QObject {
    Q_OBJECT

public:
    // The first core becomes the instance and builds every manager through builder (none when
    // builder is null); a later core builds nothing, keeps null members and is not the instance.
    explicit ViewerCore(ViewerCoreBuilder* builder = nullptr);
    // Deletes the area analysis module and releases the tools map. The other managers are not
    // deleted: they and their threads end with the process.
    ~ViewerCore() override;

    static ViewerCore* GetInstance();

    // The object registered under name, or null; the caller casts it to the type it expects.
    QObject* GetTool(const QString& name) const;

    ViewerConfig* GetViewerConfig() const { return m_viewerConfig; }
    StatusBarPrinter* GetStatusBarPrinter() const { return m_statusBarPrinter; }
    PclSaver* GetPclSaver() const { return m_pclSaver; }
    NetworkAdapterInfoManager* GetNetworkAdapterInfoManager() const
    {
        return m_networkAdapterInfoManager;
    }
    TuvPlayer* GetTuvPlayer() const { return m_tuvPlayer; }
    DeviceManager* GetDeviceManager() const { return m_deviceManager; }
    LidarProxyManager* GetLidarProxyManager() const { return m_lidarProxyManager; }
    ComputePclModule* GetComputePclModule() const { return m_computePclModule; }
    UpdateFirmwareModule* GetUpdateFirmwareModule() const { return m_updateFirmwareModule; }
    PointLoader* GetPointLoader() const { return m_pointLoader; }
    LidarObjManager* GetLidarObjManager() const { return m_lidarObjManager; }
    WebServiceManager* GetWebServiceManager() const { return m_webServiceManager; }
    ViewerIniter* GetViewerIniter() const { return m_viewerIniter; }

    int GetPlayMode() const { return m_playMode; }
    // Stores mode and emits MsgPclPlayhModeChanged with it, also when the mode is unchanged.
    void SetPlayMode(int mode);
    // How many times SetPlayMode was called: a receiver that saw fewer announcements than this
    // is called inside the emission of the newest, before its own turn.
    int GetPlayModeAnnouncements() const { return m_playModeAnnouncements; }

signals:
    void MsgPclPlayhModeChanged(int mode);

private:
    QMap<QString, QObject*> m_tools;
    ViewerConfig* m_viewerConfig = nullptr;
    UpdateFirmwareModule* m_updateFirmwareModule = nullptr;
    TuvPlayer* m_tuvPlayer = nullptr;
    LidarProxyManager* m_lidarProxyManager = nullptr;
    ComputePclModule* m_computePclModule = nullptr;
    QObject* m_analyzePclModule = nullptr;  // owned; reached as its own single instance
    StatusBarPrinter* m_statusBarPrinter = nullptr;
    PclSaver* m_pclSaver = nullptr;
    NetworkAdapterInfoManager* m_networkAdapterInfoManager = nullptr;
    DeviceManager* m_deviceManager = nullptr;
    PointLoader* m_pointLoader = nullptr;
    WebServiceManager* m_webServiceManager = nullptr;
    ViewerIniter* m_viewerIniter = nullptr;
    LidarObjManager* m_lidarObjManager = nullptr;
    int m_playMode = PclPlayMode::kNothing;
    int m_playModeAnnouncements = 0;
};
