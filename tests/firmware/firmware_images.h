#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

// Test firmware files written from the byte layouts (not by the readers under test). A
// first-generation image carries in header bytes 23 to 38 the MD5 of its data region (the bytes
// from 41 up to the trailer), which the device simulator checks and the readers never do. An SDK
// package carries the MD5 of its payload in the first 16 bytes of its 256-byte block.

struct V1ImageSpec {
    uint8_t version[4] = {3, 7, 0, 0};  // first part first
    int dataSize = 3000;
    uint32_t tag = 0x01000001;
    uint8_t mark = 1;
    bool breakCrc = false;
};
QByteArray MakeV1Image(const V1ImageSpec& spec);

struct PackageSpec {
    uint8_t version[4] = {11, 6, 0, 0};
    int deviceType = 7;
    int payloadSize = 2500;
    uint32_t declaredPayloadSize = 0;  // 0: the real size
    uint8_t flag = 1;
    bool breakCrc = false;
    bool breakMd5 = false;
};
QByteArray MakePackage(const PackageSpec& spec);

// Writes the valid files into dir/valid and one copy per single corruption into
// dir/bad/<case>/. true when every file was written.
bool WriteFirmwareTestImages(const QString& dir);
