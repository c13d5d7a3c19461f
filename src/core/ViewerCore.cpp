#include "core/ViewerCore.h"

#include <atomic>

#include "core/ViewerCoreBuilder.h"

namespace {

// Read by the status bar printer from any thread.
std::atomic<ViewerCore*> s_instance{nullptr};

}  // namespace

ViewerCore::ViewerCore(ViewerCoreBuilder* builder) : QObject(nullptr)
{
    ViewerCore* none = nullptr;
    if (!s_instance.compare_exchange_strong(none, this)) {
        return;
    }
    if (builder == nullptr) {
        return;
    }
    // The settings come first so that every manager finds them; each later manager may reach
    // the ones before it through their instance getters.
    m_viewerConfig = builder->MakeViewerConfig();
    m_statusBarPrinter = builder->MakeStatusBarPrinter();
    m_pclSaver = builder->MakePclSaver();
    m_networkAdapterInfoManager = builder->MakeNetworkAdapterInfoManager();
    m_tuvPlayer = builder->MakeTuvPlayer();
    m_deviceManager = builder->MakeDeviceManager();
    m_lidarProxyManager = builder->MakeLidarProxyManager(m_deviceManager);
    m_computePclModule = builder->MakeComputePclModule(m_lidarProxyManager, m_pclSaver);
    m_analyzePclModule = builder->MakeAnalyzePclModule();
    m_updateFirmwareModule = builder->MakeUpdateFirmwareModule();
    m_pointLoader = builder->MakePointLoader();
    m_lidarObjManager = builder->MakeLidarObjManager();
    if (QObject* converter = builder->MakeFileConverterManager()) {
        m_tools.insert(QString::fromLatin1(kVrkToLasToolName), converter);
    }
    m_webServiceManager = builder->MakeWebServiceManager();
    m_viewerIniter = builder->MakeViewerIniter();
    m_playMode = PclPlayMode::kNothing;
}

ViewerCore::~ViewerCore()
{
    // Deleting the analysis module clears its single instance and waits for its jobs.
    delete m_analyzePclModule;
    m_analyzePclModule = nullptr;
    m_tools.clear();
    ViewerCore* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
}

ViewerCore* ViewerCore::GetInstance()
{
    return s_instance.load();
}

QObject* ViewerCore::GetTool(const QString& name) const
{
    return m_tools.value(name, nullptr);
}

void ViewerCore::SetPlayMode(int mode)
{
    m_playMode = mode;
    ++m_playModeAnnouncements;
    emit MsgPclPlayhModeChanged(mode);
}
