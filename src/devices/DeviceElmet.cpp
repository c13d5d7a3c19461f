/*
 * Builds the sensor with type kElmet and follows the common queries with a config request for its
 * scan pattern.
 */
#include "DeviceElmet.h"

#include "devices/device_types.h"

DeviceElmet::DeviceElmet(const QString& code, const QString& codeText, const SdkLinkTiming& timing)
    : DeviceLidar(code, codeText, DeviceType::kElmet, timing)
{
}

DeviceElmet::~DeviceElmet() = default;

void DeviceElmet::QueryDeviceInfo()
{
    DeviceLidar::QueryDeviceInfo();
    QueryConfigParams({static_cast<uint16_t>(SdkConfigKey::ScanPattern)});
}
