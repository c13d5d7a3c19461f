/*
 * Builds the sensor with type kFasta and follows the common queries with a config request for its
 * high sensitivity.
 */
#include "DeviceFasta.h"

#include "devices/device_types.h"

DeviceFasta::DeviceFasta(const QString& code, const QString& codeText, const SdkLinkTiming& timing)
    : DeviceLidar(code, codeText, DeviceType::kFasta, timing)
{
}

DeviceFasta::~DeviceFasta() = default;

void DeviceFasta::QueryDeviceInfo()
{
    DeviceLidar::QueryDeviceInfo();
    QueryConfigParams({static_cast<uint16_t>(SdkConfigKey::HighSensitivity)});
}
