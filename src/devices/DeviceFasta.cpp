#include "DeviceFasta.h"

DeviceFasta::DeviceFasta(const QString& code, const QString& codeText)
    : DeviceLidar(code, codeText, 2)
{
}

DeviceFasta::~DeviceFasta() = default;

void DeviceFasta::QueryDeviceInfo()
{
    DeviceLidar::QueryDeviceInfo();
    QueryConfigParams({static_cast<uint16_t>(SdkConfigKey::HighSensitivity)});
}
