#pragma once

#include "files/PointCloudFile.h"

// Reader of version 1.0 recorded files in both variants ("quend_tech" with the device count
// behind the 24-byte header, "tuv_V1.0" with a 44-byte header naming the first frame's offset).
// Devices carry no pose, so their points play as recorded. See PointCloudFile.
class VrkVer10File : public PointCloudFile {
    Q_OBJECT

public:
    VrkVer10File();

public slots:
    // -1 when the file is not open, the device count cannot be read, a device block is cut
    // short or holds an index above 26.
    void Parse() override;
    int ReadFrame(uint32_t index, QByteArray* frame) override;
    int GetFrameCount() override;
};
