/*
 * Binds a UDP listener on the first-generation broadcast port whenever the prober asks for the
 * initial probe or a refresh. Each readable datagram goes to the base class's ReadPending, which
 * calls Parse to turn it into discovered records.
 */
#include "devices/DeviceV1BroadcastHandler.h"

#include <QUdpSocket>

#include "devices/broadcast_wire.h"

DeviceV1BroadcastHandler::DeviceV1BroadcastHandler(NetworkAdapterInfoManager* adapters)
    : BroadcastHandlerImpl(adapters, kV1BroadcastPort)
{
}

void DeviceV1BroadcastHandler::MsgInitProbeHandle()
{
    Bind();
}

void DeviceV1BroadcastHandler::MsgRefreshProbeHandle()
{
    Bind();
}

void DeviceV1BroadcastHandler::ProbeSockReadyreadHandle()
{
    ReadPending();
}

std::vector<DiscoveredDevice> DeviceV1BroadcastHandler::Parse(const uint8_t* data, size_t size,
                                                              uint32_t senderIp,
                                                              uint16_t senderPort) const
{
    // Only the payload and the sender's address shape the records; the sender's port is not used.
    return ParseV1Broadcasts(data, size, senderIp);
}

void DeviceV1BroadcastHandler::Bind()
{
    // readyRead is connected only when Rebind returns a socket; a failed bind leaves nothing to
    // read.
    if (QUdpSocket* socket = Rebind()) {
        connect(socket, &QUdpSocket::readyRead, this,
                &DeviceV1BroadcastHandler::ProbeSockReadyreadHandle);
    }
}
