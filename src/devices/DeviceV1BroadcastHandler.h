#pragma once

#include "devices/BroadcastHandlerImpl.h"

// Listens for the first-generation discovery broadcasts on port 50000 of the selected
// adapter. Lives in the discovery thread; its slots are reached through queued signals of
// DeviceProber, which alone calls TakeDevices.
class DeviceV1BroadcastHandler : public BroadcastHandlerImpl {
    Q_OBJECT

public:
    explicit DeviceV1BroadcastHandler(NetworkAdapterInfoManager* adapters);

signals:
    // Declared for listeners of single arrivals; nothing emits it.
    void MsgV1LidarCome();

public slots:
    void MsgInitProbeHandle();
    void MsgRefreshProbeHandle();
    void ProbeSockReadyreadHandle();

protected:
    std::vector<DiscoveredDevice> Parse(const uint8_t* data, size_t size, uint32_t senderIp,
                                        uint16_t senderPort) const override;

private:
    void Bind();
};
