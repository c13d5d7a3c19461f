#pragma once

#include <cstddef>
#include <cstdint>

#include <QMap>
#include <QString>

#include "core/ExtrinsicPose.h"

class IdleDisposal;

// What a sensor's operation handler may change in its device as the sensor's replies arrive,
// and no more: the handler sees the device through this and never as a whole. GUI thread.
class LidarReplySink {
public:
    virtual ~LidarReplySink() = default;

    // Held while the handler waits for a reply, so that a removal meanwhile does not delete
    // the device under it.
    virtual IdleDisposal& Disposal() = 0;

    virtual void SetCoordinateSystemField(int system) = 0;
    virtual void SetSamplingFlag(bool on) = 0;
    // Emits the device's firmware-version signal.
    virtual void SetFirmwareVersion(const QString& version) = 0;
    // The heartbeat's work status bytes and its status code.
    virtual void ApplyHeartbeat(const uint8_t* data, size_t size, uint32_t statusCode) = 0;
    virtual void SetStatusCode(uint32_t statusCode) = 0;
    virtual void SetHighSensitivity(uint8_t value) = 0;
    virtual void SetScanPattern(uint8_t value) = 0;
    // Emits the device's extrinsic-changed signal.
    virtual void SetExtrinsicPose(const ExtrinsicPose& pose) = 0;
    virtual void SetFan(uint8_t value) = 0;
    virtual void SetReturnMode(uint8_t value) = 0;
    virtual void SetImuRate(uint8_t value) = 0;
    // The name-value pairs of the firmware-type text.
    virtual void SetFirmwareInfo(const QMap<QString, QString>& pairs) = 0;
    // Normal or firmware exception, as the firmware-type text says.
    virtual void SetFirmwareState(int32_t state) = 0;
    virtual void SetIpMode(int32_t mode) = 0;
    virtual void SetIpInfo(int32_t mode, uint32_t mask, uint32_t gateway) = 0;
};
