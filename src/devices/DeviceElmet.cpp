#include "DeviceElmet.h"

#include "devices/device_types.h"

DeviceElmet::DeviceElmet(const QString& code, const QString& codeText)
    : DeviceLidar(code, codeText, DeviceType::kElmet)
{
}

DeviceElmet::~DeviceElmet() = default;

void DeviceElmet::QueryDeviceInfo()
{
    DeviceLidar::QueryDeviceInfo();
    QueryConfigParams({static_cast<uint16_t>(SdkConfigKey::ScanPattern)});
}
