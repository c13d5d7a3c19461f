#pragma once

#include "devices/DeviceLidar.h"

// An Elmet sensor (type 3): after the common queries it also reads its scan pattern.
// GUI thread.
class DeviceElmet : public DeviceLidar {
    Q_OBJECT

public:
    DeviceElmet(const QString& code, const QString& codeText,
                const SdkLinkTiming& timing = SdkLinkTiming());
    ~DeviceElmet() override;

    void QueryDeviceInfo() override;
};
