/*
 * Forwards each operation of a directly connected sensor's proxy to its DeviceLidar, found once at
 * construction, and pulls raw point bytes from the sensor's SDK link. Device type, SDK link and
 * pose are taken at construction, and only the pose is refreshed later through RefreshExtrinsic.
 * Without a lidar, every operation returns -1 and GetInfo returns a default LidarInfo.
 */
#include "LidarProxyLidar.h"

#include "devices/DeviceLidar.h"
#include "devices/DeviceManager.h"
#include "protocols/sdk/SdkLidar.h"

namespace {

DeviceLidar* FindLidar(const QString& code, DeviceManager* manager)
{
    return manager != nullptr ? manager->GetLidar(code) : nullptr;
}

}  // namespace

// A null manager or an unknown code leaves the private constructor with a null lidar.
LidarProxyLidar::LidarProxyLidar(const QString& code, DeviceManager* manager)
    : LidarProxyLidar(code, FindLidar(code, manager))
{
}

LidarProxyLidar::LidarProxyLidar(const QString& code, DeviceLidar* lidar)
    : LidarProxy(code), m_lidar(lidar)
{
    // Type and SDK link are copied only here, so a proxy kept across rebuilds keeps them.
    if (m_lidar != nullptr) {
        SetDeviceType(m_lidar->GetType());
        m_sdkLidar = m_lidar->GetSdkLidar();
        SetExtrinsicPose(m_lidar->GetPose());
    }
}

LidarProxyLidar::~LidarProxyLidar() = default;

void LidarProxyLidar::RefreshExtrinsic()
{
    // Marked known even when there is no lidar; the pose is then left as it was.
    SetExtrinsicKnown();
    if (m_lidar != nullptr) {
        SetExtrinsicPose(m_lidar->GetPose());
    }
}

int LidarProxyLidar::SetIpConfig(const IpConfig& config)
{
    const IpConfig copy = config;
    return m_lidar != nullptr ? m_lidar->SetIpConfig(copy) : -1;
}

int LidarProxyLidar::Reboot()
{
    return m_lidar != nullptr ? m_lidar->Reboot() : -1;
}

int LidarProxyLidar::SetCoordinateSystem(int system)
{
    if (m_lidar == nullptr) {
        return -1;
    }
    // The busy scope lasts for the whole call, so a retirement meanwhile (DisposeWhenIdle) waits
    // until the call returns instead of deleting the proxy under it.
    IdleDisposal::Scope busy(m_disposal);
    return m_lidar->SetCoordinateSystem(system);
}

int LidarProxyLidar::SetWorkMode(int mode, int& result)
{
    return m_lidar != nullptr ? m_lidar->SetWorkMode(mode, result) : -1;
}

int LidarProxyLidar::SetReturnMode(int mode)
{
    return m_lidar != nullptr ? m_lidar->SetReturnMode(mode) : -1;
}

int LidarProxyLidar::SetFan(bool on)
{
    return m_lidar != nullptr ? m_lidar->SetFan(on) : -1;
}

int LidarProxyLidar::SetRainFogSuppression(bool on)
{
    return m_lidar != nullptr ? m_lidar->SetRainFogSuppression(on) : -1;
}

int LidarProxyLidar::SetImuRate(int rate)
{
    return m_lidar != nullptr ? m_lidar->SetImuRate(rate) : -1;
}

int LidarProxyLidar::WriteOneConfigParam(uint16_t key, int value)
{
    if (m_lidar == nullptr) {
        return -1;
    }
    KeyValueParam param;
    param.key = key;
    // The static_cast keeps only the low byte: a value of 300 is sent as 44.
    param.value = {static_cast<uint8_t>(value)};
    // Sent as a one-entry list; the result is that of WriteConfigParams: -1 on failure, 1 when
    // accepted, else 0.
    return m_lidar->WriteConfigParams({param});
}

int LidarProxyLidar::SetHighSensitivity(int value)
{
    return WriteOneConfigParam(static_cast<uint16_t>(SdkConfigKey::HighSensitivity), value);
}

int LidarProxyLidar::SetScanPattern(int value)
{
    return WriteOneConfigParam(static_cast<uint16_t>(SdkConfigKey::ScanPattern), value);
}

LidarInfo LidarProxyLidar::GetInfo()
{
    // Stays default-constructed when there is no lidar.
    LidarInfo info;
    if (m_lidar == nullptr) {
        return info;
    }
    // A snapshot of the device's cached fields at call time; nothing is queried from the sensor
    // here.
    info.state = m_lidar->GetState();
    info.workState = m_lidar->GetWorkState();
    info.statusCode = m_lidar->GetStatusCode();
    info.coordinateSystem = m_lidar->GetCoordinateSystem();
    info.fan = m_lidar->GetFan();
    info.returnMode = m_lidar->GetReturnMode();
    info.imuRate = m_lidar->GetImuRate();
    info.highSensitivity = m_lidar->GetHighSensitivity();
    info.scanPattern = m_lidar->GetScanPattern();
    info.firmwareVersion = m_lidar->GetFirmwareVersion();
    info.ipMode = m_lidar->GetIpMode();
    info.ipAddress = m_lidar->GetIpAddress();
    info.ipMask = m_lidar->GetIpMask();
    info.ipGateway = m_lidar->GetIpGateway();
    info.rainFog = m_lidar->GetRainFogSuppression();
    return info;
}

int LidarProxyLidar::MsgUpdateRawDataHandle()
{
    // The link pointer is copied into the reader, which PullRawData calls with the registered
    // buffer and capacity; a null link reports -1.
    SdkLidar* sdkLidar = m_sdkLidar;
    return PullRawData([sdkLidar](uint8_t* buffer, int32_t capacity) {
        return sdkLidar != nullptr ? sdkLidar->ReadPointData(buffer, capacity) : -1;
    });
}
