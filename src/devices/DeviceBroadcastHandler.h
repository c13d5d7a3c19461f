#pragma once

#include "devices/BroadcastHandlerImpl.h"

// Listens for the SDK discovery broadcasts on port 55000 of the selected adapter.
// Lives in the discovery thread; its slots are reached through queued signals of
// DeviceProber, which alone calls TakeDevices.
class DeviceBroadcastHandler : public BroadcastHandlerImpl {
    Q_OBJECT

public:
    explicit DeviceBroadcastHandler(NetworkAdapterInfoManager* adapters);

signals:
    // Declared for listeners of single arrivals; nothing emits it.
    void MsgNewLidarCome();

public slots:
    void MsgInitProbeHandle();
    void MsgRefreshProbeHandle();
    void ProbeSockReadyRead();

protected:
    std::vector<DiscoveredDevice> Parse(const uint8_t* data, size_t size, uint32_t senderIp,
                                        uint16_t senderPort) const override;

private:
    void Bind();
};
