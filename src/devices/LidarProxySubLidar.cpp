/*
 * Implements the hub-side proxy. Each setting becomes a one-entry call to the hub's per-sensor
 * command, made only while the hub still exists and, for byte-sized values, only within 0..255.
 * Information is read fresh from the hub's records on each call. Points come from the ring taken
 * at construction, which stays usable after the hub goes.
 */
#include "LidarProxySubLidar.h"

#include <QMap>

#include "devices/DeviceManager.h"
#include "devices/HubPointRing.h"
#include "devices/hub_wire.h"

namespace {

DeviceHub* FindHub(const QString& hubCode, DeviceManager* manager)
{
    return manager != nullptr ? manager->GetHub(hubCode) : nullptr;
}

bool IsByte(int value)
{
    // Rejects, for example, -1 and 256; 0 and 255 pass.
    return value >= 0 && value <= 255;
}

}  // namespace

LidarProxySubLidar::LidarProxySubLidar(const QString& code, const QString& hubCode,
                                       DeviceManager* manager)
    : LidarProxySubLidar(code, hubCode, FindHub(hubCode, manager))
{
}

LidarProxySubLidar::LidarProxySubLidar(const QString& code, const QString& hubCode, DeviceHub* hub)
    : LidarProxy(code), m_hubCode(hubCode), m_hub(hub)
{
    // Set before the record lookup, so even a proxy without a record is treated as behind a hub by
    // the rebuild.
    SetBehindHub(true);
    HubSubLidarInfo info;
    if (!Record(info)) {
        return;
    }
    SetDeviceType(info.deviceType);
    SetExtrinsicPose(info.pose);
    // The record's slot and id count from 1 and the ring lookup from 0: slot 1, lidarId 3 asks for
    // ring (0, 2).
    m_ring = hub->GetPointRing(info.slot - 1, info.lidarId - 1);
}

LidarProxySubLidar::~LidarProxySubLidar() = default;

bool LidarProxySubLidar::Record(HubSubLidarInfo& info) const
{
    // m_hub is a QPointer, so it reads null once the hub has been deleted.
    if (m_hub == nullptr) {
        return false;
    }
    QMap<QString, HubSubLidarInfo> infos;
    // All records are fetched on each call, and this proxy's own code is looked up among them.
    m_hub->GetSubLidarInfos(infos);
    const auto record = infos.constFind(GetCode());
    if (record == infos.cend()) {
        return false;
    }
    info = *record;
    return true;
}

void LidarProxySubLidar::RefreshExtrinsic()
{
    // Marked known even when the hub no longer lists the sensor; the pose is then left as it was.
    SetExtrinsicKnown();
    HubSubLidarInfo info;
    if (Record(info)) {
        SetExtrinsicPose(info.pose);
    }
}

int LidarProxySubLidar::SetWorkMode(int mode, int& result)
{
    if (m_hub == nullptr || !IsByte(mode)) {
        return -1;
    }
    QMap<QString, uint8_t> results;
    // Fails when the hub call is negative or its results lack this code; result is written only on
    // success, and 1 is returned whatever the code is.
    if (m_hub->SetSubLidarWorkMode({{GetCode(), static_cast<uint8_t>(mode)}}, results) < 0 ||
        !results.contains(GetCode())) {
        return -1;
    }
    result = results.value(GetCode());
    return 1;
}

int LidarProxySubLidar::SetReturnMode(int mode)
{
    if (m_hub == nullptr || !IsByte(mode)) {
        return -1;
    }
    // The hub's result is passed through unchanged.
    return m_hub->SetSubLidarReturnModes({{GetCode(), static_cast<uint8_t>(mode)}});
}

int LidarProxySubLidar::SetFan(bool on)
{
    if (m_hub == nullptr) {
        return -1;
    }
    // The flag is sent as byte 1 or 0.
    return m_hub->SetSubLidarFans({{GetCode(), static_cast<uint8_t>(on ? 1 : 0)}});
}

int LidarProxySubLidar::SetRainFogSuppression(bool on)
{
    return m_hub != nullptr ? m_hub->SetSubLidarRainFog(on, {GetCode()}) : -1;
}

int LidarProxySubLidar::SetImuRate(int rate)
{
    if (m_hub == nullptr || !IsByte(rate)) {
        return -1;
    }
    return m_hub->SetSubLidarImuRates({{GetCode(), static_cast<uint8_t>(rate)}});
}

int LidarProxySubLidar::SetHighSensitivity(int value)
{
    return WriteOneConfigParam(static_cast<uint16_t>(SdkConfigKey::HighSensitivity), value);
}

int LidarProxySubLidar::SetScanPattern(int value)
{
    return WriteOneConfigParam(static_cast<uint16_t>(SdkConfigKey::ScanPattern), value);
}

int LidarProxySubLidar::WriteOneConfigParam(uint16_t key, int value)
{
    if (m_hub == nullptr || !IsByte(value)) {
        return -1;
    }
    SubLidarParams entry;
    // The code is cut to kSdkCodeMaxChars characters before it goes into the entry.
    entry.code = GetCode().left(static_cast<int>(kSdkCodeMaxChars));
    entry.params.push_back(KeyValueParam{key, {static_cast<uint8_t>(value)}});
    return m_hub->WriteSubLidarConfig({entry});
}

LidarInfo LidarProxySubLidar::GetInfo()
{
    LidarInfo out;
    HubSubLidarInfo info;
    if (!Record(info)) {
        return out;
    }
    out.state = info.state;
    out.workState = info.workState;
    out.statusCode = info.statusCode;
    // The coordinate system is the hub's, not the record's; m_hub is non-null here because Record
    // succeeded. The IP fields stay default.
    out.coordinateSystem = m_hub->GetCoordinateSystem();
    out.fan = info.fan;
    out.returnMode = info.returnMode;
    out.imuRate = info.imuRate;
    out.highSensitivity = info.highSensitivity;
    out.scanPattern = info.scanPattern;
    out.firmwareVersion = HubFirmwareText(info.firmware);
    // Any non-zero value counts as on.
    out.rainFog = info.rainFog != 0;
    return out;
}

int LidarProxySubLidar::MsgUpdateRawDataHandle()
{
    // m_ring is shared with the distributor, so the reader stays valid after the hub is gone;
    // without a ring it reports -1.
    return PullRawData([this](uint8_t* buffer, int32_t capacity) {
        return m_ring != nullptr ? m_ring->ReadAll(buffer, static_cast<uint32_t>(capacity)) : -1;
    });
}
