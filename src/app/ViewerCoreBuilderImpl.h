#pragma once

#include <QString>

#include "core/ViewerCoreBuilder.h"

// Builds the program's managers for the application core.
// GUI thread.
class ViewerCoreBuilderImpl : public ViewerCoreBuilder {
public:
    // Settings beside the program, or in the user's configuration folder.
    ViewerCoreBuilderImpl() = default;
    // Settings under the given program folder, or in userConfigDir when that cannot be written.
    ViewerCoreBuilderImpl(const QString& programDir, const QString& userConfigDir);

    ViewerConfig* MakeViewerConfig() override;
    StatusBarPrinter* MakeStatusBarPrinter() override;
    PclSaver* MakePclSaver() override;
    NetworkAdapterInfoManager* MakeNetworkAdapterInfoManager() override;
    TuvPlayer* MakeTuvPlayer() override;
    DeviceManager* MakeDeviceManager() override;
    LidarProxyManager* MakeLidarProxyManager(DeviceManager* deviceManager) override;
    ComputePclModule* MakeComputePclModule(LidarProxyManager* proxyManager,
                                           PclSaver* recorder) override;
    QObject* MakeAnalyzePclModule() override;
    UpdateFirmwareModule* MakeUpdateFirmwareModule() override;
    PointLoader* MakePointLoader() override;
    LidarObjManager* MakeLidarObjManager() override;
    QObject* MakeFileConverterManager() override;
    WebServiceManager* MakeWebServiceManager() override;
    ViewerIniter* MakeViewerIniter() override;

private:
    QString m_programDir;
    QString m_userConfigDir;
};
