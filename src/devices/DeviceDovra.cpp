#include "DeviceDovra.h"

DeviceDovra::DeviceDovra(const QString& code, const QString& codeText)
    : DeviceLidar(code, codeText, 7)
{
}

DeviceDovra::~DeviceDovra() = default;

void DeviceDovra::QueryDeviceInfo()
{
    DeviceLidar::QueryDeviceInfo();
    QueryConfigParams({static_cast<uint16_t>(SdkConfigKey::ScanPattern), static_cast<uint16_t>(SdkConfigKey::HighSensitivity)});
}
