#pragma once

#include "devices/DeviceLidar.h"

// A Gorva sensor (type 7): after the common queries it also reads its scan pattern and high
// sensitivity, in one request.
// GUI thread.
class DeviceDovra : public DeviceLidar {
    Q_OBJECT

public:
    DeviceDovra(const QString& code, const QString& codeText,
                const SdkLinkTiming& timing = SdkLinkTiming());
    ~DeviceDovra() override;

    void QueryDeviceInfo() override;
};
