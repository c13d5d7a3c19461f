/*
 * Builds the sensor with type kGorva and follows the common queries with one config request for
 * scan pattern and high sensitivity.
 */
#include "DeviceDovra.h"

#include "devices/device_types.h"

DeviceDovra::DeviceDovra(const QString& code, const QString& codeText, const SdkLinkTiming& timing)
    : DeviceLidar(code, codeText, DeviceType::kGorva, timing)
{
}

DeviceDovra::~DeviceDovra() = default;

void DeviceDovra::QueryDeviceInfo()
{
    DeviceLidar::QueryDeviceInfo();
    QueryConfigParams({static_cast<uint16_t>(SdkConfigKey::ScanPattern),
                       static_cast<uint16_t>(SdkConfigKey::HighSensitivity)});
}
