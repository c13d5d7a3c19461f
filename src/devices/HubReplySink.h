#pragma once

#include <cstdint>
#include <vector>

#include <QMap>
#include <QString>

#include "core/ExtrinsicPose.h"
#include "devices/hub_wire.h"
#include "devices/lidar_ack.h"

class IdleDisposal;

// What a hub's operation handler may change in its device as the hub's replies arrive, and no
// more: the handler sees the device through this and never as a whole. GUI thread.
class HubReplySink {
public:
    virtual ~HubReplySink() = default;

    // Held while the handler waits for a reply, so that a removal meanwhile does not delete
    // the device under it.
    virtual IdleDisposal& Disposal() = 0;

    virtual void ApplyHubStatus(uint8_t workState, uint32_t statusCode) = 0;
    virtual void SetHubStatusCode(uint32_t statusCode) = 0;
    virtual void UpdateSubLidarList(const QMap<QString, HubSubLidarListEntry>& list) = 0;
    virtual void UpdateSubLidarStatus(const QMap<QString, HubSubLidarStatusEntry>& status) = 0;
    virtual void ApplySubLidarExtrinsics(const QMap<QString, ExtrinsicPose>& poses) = 0;
    virtual void ApplySubLidarReturnModes(const QMap<QString, uint8_t>& modes) = 0;
    virtual void ApplySubLidarFans(const QMap<QString, uint8_t>& values) = 0;
    virtual void ApplySubLidarImuRates(const QMap<QString, uint8_t>& rates) = 0;
    virtual void ApplySubLidarConfig(const std::vector<HubConfigValue>& values) = 0;
    virtual void SetFirmwareVersion(const QString& version) = 0;
    virtual void SetFirmwareType(const FirmwareTypeInfo& info) = 0;
    virtual void SetIpInfo(int mode, uint32_t mask, uint32_t gateway) = 0;
    virtual void SetSlotPowerMask(uint16_t mask) = 0;
    virtual void SetCoordinateSystemField(int system) = 0;
    virtual void SetSamplingFlag(bool on) = 0;
};
