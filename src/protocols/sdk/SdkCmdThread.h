#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include <QObject>

#include "protocols/sdk/SdkFrameCodec.h"
#include "protocols/sdk/SdkTransportStatus.h"
#include "protocols/sdk/sdk_link_records.h"

class QUdpSocket;

// The command transport of one SDK link: the socket that exchanges SDK frames with the
// device's command port, the socket for first-generation frames to the device's loader, and
// the two multicast sockets that search and reset devices. It packs outgoing frames, splits
// incoming datagrams into frames and queues them for the engine.
//
// Lives in its worker thread; the engine drives it through queued signals and calls the Send
// operations through a cross-thread call into that thread. TakeFrame, TakeV1Frame, the
// setters and the status may be used from any thread. Addresses hold the first octet in their
// most significant byte.
class SdkCmdThread : public QObject {
    Q_OBJECT

public:
    static constexpr uint16_t kFirstPort = 50001;
    static constexpr uint16_t kLastPort = 50999;
    // The first-generation socket binds this far above the command socket.
    static constexpr uint16_t kV1PortOffset = 1000;
    static constexpr uint16_t kMulticastPort = 54000;
    static constexpr const char* kMulticastRequestGroup = "224.0.2.20";
    static constexpr const char* kMulticastReplyGroup = "224.0.2.30";

    SdkCmdThread();
    ~SdkCmdThread() override;

    // 0 not bound, 1 ready, -1 binding failed.
    const SdkTransportStatus& Status() const { return m_status; }

    void SetDeviceAddress(uint32_t address) { m_deviceAddress = address; }
    void SetDeviceCmdPort(uint16_t port) { m_deviceCmdPort = port; }
    void SetHostAddress(uint32_t address) { m_hostAddress = address; }
    void SetHostCmdPort(uint16_t port) { m_hostCmdPort = port; }
    uint16_t GetHostCmdPort() const { return m_hostCmdPort; }
    // The address of the adapter whose interface sends and hears multicast requests; 0 leaves
    // the choice to the routing table. Takes effect at the next MsgInitResetSocketHandle.
    void SetMulticastAdapterAddress(uint32_t address) { m_multicastAdapter = address; }

    // Transport thread. Each returns the frame length when the whole datagram was written,
    // else -1.
    int SendToDevice(uint16_t seq, const uint8_t* payload, int length);
    int SendMulticast(uint16_t seq, const uint8_t* payload, int length);
    int SendV1ToDevice(uint16_t seq, uint8_t cmdSet, uint8_t cmdId, const uint8_t* payload,
                       int length);

    // Removes the oldest received frame into out: 1, or -1 when there is none.
    int TakeFrame(SdkReceivedFrame* out);
    int TakeV1Frame(SdkReceivedFrame* out);

public slots:
    void MsgInitSocketHandle();
    void MsgDeleteSocketHandle();
    void MsgInitResetSocketHandle();
    void CmdSockReadyReadHandle();
    void V1SockReadyReadHandle();
    void ResetSockReadyReadHandle();

signals:
    void MsgNewDataRecv();
    void MsgNewV1DataRecv();

private:
    enum class Reader : uint8_t { Command, V1, Multicast };

    void ReadDatagrams(QUdpSocket* socket, Reader reader);
    void DeleteLinkSockets();
    void DeleteMulticastSockets();

    SdkTransportStatus m_status;
    std::atomic<uint32_t> m_deviceAddress{0};
    std::atomic<uint32_t> m_hostAddress{0};
    std::atomic<uint16_t> m_deviceCmdPort{0};
    std::atomic<uint16_t> m_hostCmdPort{0};
    std::atomic<uint32_t> m_multicastAdapter{0};

    // Transport thread only.
    std::vector<uint8_t> m_receiveBuffer;
    std::vector<uint8_t> m_sendBuffer;
    std::vector<uint8_t> m_payloadBuffer;
    uint64_t m_framesDropped = 0;
    SdkFrameCodec m_codec;
    QUdpSocket* m_cmdSocket = nullptr;
    QUdpSocket* m_v1Socket = nullptr;
    QUdpSocket* m_multicastSendSocket = nullptr;
    QUdpSocket* m_multicastReceiveSocket = nullptr;

    // Guards m_frames and m_v1Frames.
    std::mutex m_frameMutex;
    std::deque<SdkReceivedFrame> m_frames;
    std::deque<SdkReceivedFrame> m_v1Frames;
};
