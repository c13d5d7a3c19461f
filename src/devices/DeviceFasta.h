#pragma once

#include "devices/DeviceLidar.h"

// A Fasta sensor (type 2): after the common queries it also reads its high sensitivity.
// GUI thread.
class DeviceFasta : public DeviceLidar {
    Q_OBJECT

public:
    DeviceFasta(const QString& code, const QString& codeText,
                const SdkLinkTiming& timing = SdkLinkTiming());
    ~DeviceFasta() override;

    void QueryDeviceInfo() override;
};
