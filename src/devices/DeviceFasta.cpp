#include "DeviceFasta.h"

#include "devices/device_types.h"

DeviceFasta::DeviceFasta(const QString& code, const QString& codeText)
    : DeviceLidar(code, codeText, DeviceType::kFasta)
{
}

DeviceFasta::~DeviceFasta() = default;

void DeviceFasta::QueryDeviceInfo()
{
    DeviceLidar::QueryDeviceInfo();
    QueryConfigParams({static_cast<uint16_t>(SdkConfigKey::HighSensitivity)});
}
