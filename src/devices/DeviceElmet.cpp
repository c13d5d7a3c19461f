#include "DeviceElmet.h"

DeviceElmet::DeviceElmet(const QString& code, const QString& codeText)
    : DeviceLidar(code, codeText, 3)
{
}

DeviceElmet::~DeviceElmet() = default;

void DeviceElmet::QueryDeviceInfo()
{
    DeviceLidar::QueryDeviceInfo();
    QueryConfigParams({static_cast<uint16_t>(SdkConfigKey::ScanPattern)});
}
