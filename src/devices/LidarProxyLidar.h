#pragma once

#include <QPointer>

#include "devices/DeviceLidar.h"
#include "devices/LidarProxy.h"

class DeviceManager;
class SdkLidar;

// The proxy of a sensor connected directly to the PC: forwards to its DeviceLidar and pulls
// the raw point bytes from the sensor's SDK link.
// GUI thread, except MsgUpdateRawDataHandle (the point worker's thread).
class LidarProxyLidar : public LidarProxy {
    Q_OBJECT

public:
    // Looks the sensor up in manager; without it every operation fails.
    LidarProxyLidar(const QString& code, DeviceManager* manager);
    ~LidarProxyLidar() override;

    void RefreshExtrinsic() override;
    int SetIpConfig(const IpConfig& config) override;
    int Reboot() override;
    int SetCoordinateSystem(int system) override;
    int SetWorkMode(int mode, int& result) override;
    int SetReturnMode(int mode) override;
    int SetFan(bool on) override;
    int SetRainFogSuppression(bool on) override;
    int SetImuRate(int rate) override;
    int SetHighSensitivity(int value) override;
    int SetScanPattern(int value) override;
    LidarInfo GetInfo() override;

public slots:
    int MsgUpdateRawDataHandle() override;

private:
    LidarProxyLidar(const QString& code, DeviceLidar* lidar);
    int WriteOneConfigParam(uint16_t key, int value);

    DeviceLidar* m_lidar = nullptr;  // not owned
    SdkLidar* m_sdkLidar = nullptr;  // not owned; the sensor's
};
