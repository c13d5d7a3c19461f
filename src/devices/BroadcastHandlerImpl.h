#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include "devices/device_types.h"

class NetworkAdapterInfoManager;
class QUdpSocket;

// What both discovery listeners share: a UDP socket on the generation's port, bound to the
// selected adapter, and the window map of the devices heard since the map was last taken,
// keyed by code, the first broadcast of each code kept.
//
// Lives in the discovery thread; TakeDevices alone is called from the GUI thread.
class BroadcastHandlerImpl : public QObject {
    Q_OBJECT

public:
    ~BroadcastHandlerImpl() override;

    // Hands the window map to the caller (replacing devices' content) and starts a new one.
    void TakeDevices(QMap<QString, DiscoveredDevice>& devices);

signals:
    // After every rebind: whether the listener now listens on port.
    void MsgListenStateChanged(int port, bool listening);

protected:
    // adapters may be null: then every adapter is listened to.
    BroadcastHandlerImpl(NetworkAdapterInfoManager* adapters, uint16_t port);

    // Closes the socket and binds a new one to the adapter selected now. Returns the socket, or
    // null when it could not be bound: the listener then stays silent until the next rebind.
    QUdpSocket* Rebind();
    // Reads every pending datagram and adds the broadcasts of those that arrived on the
    // adapter's interface to the window map.
    void ReadPending();

    virtual std::vector<DiscoveredDevice> Parse(const uint8_t* data, size_t size, uint32_t senderIp,
                                                uint16_t senderPort) const = 0;

private:
    NetworkAdapterInfoManager* const m_adapters;  // not owned
    const uint16_t m_port;
    uint32_t m_boundAddress = 0;
    int m_interfaceIndex = 0;  // 0: every interface
    QUdpSocket* m_socket = nullptr;

    // Guards m_window.
    QMutex m_mutex;
    QMap<QString, DiscoveredDevice> m_window;
};
