#pragma once

#include "files/PointCloudFile.h"

// Reader of version 1.1 recorded files, the version the recorder writes. See PointCloudFile.
class VrkVer11File : public PointCloudFile {
    Q_OBJECT

public:
    VrkVer11File();

public slots:
    // The public header is not examined (the version was recognised before the reader was
    // made); a header cut short reads as zeros, so such a file has no devices and no frames.
    // -1 when the file is not open, a device block is cut short or holds an index above 26.
    void Parse() override;
    int ReadFrame(uint32_t index, QByteArray* frame) override;
    int GetFrameCount() override;
};
