/*
 * Binds the shared listener to the SDK broadcast port on both the initial and the refresh probe,
 * reads on readyRead, and parses with ParseSdkBroadcasts.
 */
#include "devices/DeviceBroadcastHandler.h"

#include <QUdpSocket>

#include "devices/broadcast_wire.h"

DeviceBroadcastHandler::DeviceBroadcastHandler(NetworkAdapterInfoManager* adapters)
    : BroadcastHandlerImpl(adapters, kSdkBroadcastPort)
{
}

void DeviceBroadcastHandler::MsgInitProbeHandle()
{
    Bind();
}

void DeviceBroadcastHandler::MsgRefreshProbeHandle()
{
    Bind();
}

void DeviceBroadcastHandler::ProbeSockReadyRead()
{
    ReadPending();
}

std::vector<DiscoveredDevice> DeviceBroadcastHandler::Parse(const uint8_t* data, size_t size,
                                                            uint32_t senderIp,
                                                            uint16_t senderPort) const
{
    return ParseSdkBroadcasts(data, size, senderIp, senderPort);
}

void DeviceBroadcastHandler::Bind()
{
    // Only the new socket is connected, because Rebind deleted the old one and its connections
    // with it.
    if (QUdpSocket* socket = Rebind()) {
        connect(socket, &QUdpSocket::readyRead, this, &DeviceBroadcastHandler::ProbeSockReadyRead);
    }
}
