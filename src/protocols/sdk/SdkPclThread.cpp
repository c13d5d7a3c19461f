/*
 * Receives the device's point datagrams in a worker thread and keeps each accepted one, whole, in
 * a byte ring that ReadAll empties for one consumer. MsgInitSockHandle binds the first free port
 * from kFirstPort to kLastPort and reports 1 or -1 through the status word. It then waits on and
 * drains the socket until the running flag is cleared, and ends with status 0. Flags, addresses
 * and counters are atomics, so other threads may set or read them while the loop runs.
 */
#include "protocols/sdk/SdkPclThread.h"

#include <QHostAddress>
#include <QtDebug>

#include "platform/UdpDatagramSocket.h"
#include "protocols/sdk/sdk_point_packet.h"

namespace {

// Larger than any datagram, so none is cut down to a plausible length.
constexpr size_t kReceiveBufferSize = 1024 * 1024;

}  // namespace

SdkPclThread::SdkPclThread() : m_receiveBuffer(kReceiveBufferSize)
{
    m_ring.Allocate(kRingSize);
}

SdkPclThread::~SdkPclThread() = default;

int SdkPclThread::ReadAll(uint8_t* buffer, int capacity)
{
    // A negative capacity is refused before the cast, which would otherwise turn -1 into
    // 4294967295.
    if (capacity < 0) {
        return -1;
    }
    return m_ring.ReadAll(buffer, static_cast<uint32_t>(capacity));
}

SdkPointCounters SdkPclThread::Counters() const
{
    // Each counter is loaded on its own, so the three values may come from slightly different
    // moments.
    SdkPointCounters counters;
    counters.stored = m_stored.load();
    counters.rejected = m_rejected.load();
    counters.ringFull = m_ringFull.load();
    return counters;
}

void SdkPclThread::MsgInitSockHandle()
{
    UdpDatagramSocket socket;
    if (!socket.Open()) {
        qWarning() << "SDK link: cannot create the point socket";
        m_status.Set(-1);
        return;
    }
    const int granted = socket.SetReceiveBufferSize(kSocketReceiveBuffer);
    qDebug() << "SDK link: point socket receive buffer asked" << kSocketReceiveBuffer << "granted"
             << granted;

    // The host address is read once per call, so a later SetHostAddress takes effect only at the
    // next bind.
    const uint32_t host = m_hostAddress.load();
    m_boundPort = 0;
    for (uint32_t port = kFirstPort; port <= kLastPort; ++port) {
        if (socket.Bind(host, static_cast<uint16_t>(port))) {
            m_boundPort = static_cast<uint16_t>(port);
            break;
        }
    }
    if (m_boundPort == 0) {
        socket.Close();
        qWarning() << "SDK link: no free point port on" << QHostAddress(host).toString();
        m_status.Set(-1);
        return;
    }
    m_status.Set(1);

    // These baselines let the stop log show this session's counts, while Counters keeps totals
    // since construction.
    const uint64_t storedBefore = m_stored.load();
    const uint64_t rejectedBefore = m_rejected.load();
    const uint64_t ringFullBefore = m_ringFull.load();
    while (m_running) {
        const UdpDatagramSocket::WaitResult wait = socket.WaitReadable(kWaitMs);
        if (wait == UdpDatagramSocket::WaitResult::Failed) {
            qWarning() << "SDK link: the point socket cannot be waited on";
            break;
        }
        // A timeout loops back to recheck m_running, which bounds the delay of a stop to about
        // kWaitMs.
        if (wait != UdpDatagramSocket::WaitResult::Readable) {
            continue;
        }
        // Drain what is pending, so a burst costs one wake-up.
        while (m_running) {
            uint32_t sender = 0;
            const int n =
                socket.ReceiveNow(m_receiveBuffer.data(), m_receiveBuffer.size(), &sender, nullptr);
            if (n < 0) {
                break;
            }
            const size_t size = static_cast<size_t>(n);
            // The processing flag and device address are read for each datagram, so their setters
            // act at once.
            if (!m_processing || sender != m_deviceAddress.load() ||
                size > m_receiveBuffer.size() ||
                !IsWholeSdkPointPacket(m_receiveBuffer.data(), size)) {
                ++m_rejected;
                continue;
            }
            // A packet that finds no room is dropped whole, which keeps the ring made of whole
            // packets only.
            if (m_ring.Write(m_receiveBuffer.data(), static_cast<uint32_t>(size)) < 0) {
                ++m_ringFull;
            } else {
                ++m_stored;
            }
        }
    }
    socket.Close();
    // This is cleared on exit, so a new session stores nothing until SetProcessing(true) is
    // called.
    m_processing = false;
    const uint64_t rejected = m_rejected.load() - rejectedBefore;
    const uint64_t ringFull = m_ringFull.load() - ringFullBefore;
    qDebug() << "SDK link: point receiver stopped; stored" << m_stored.load() - storedBefore
             << "rejected" << rejected << "dropped for a full ring" << ringFull;
    m_status.Set(0);
}

void SdkPclThread::MsgDeleteSockHandle()
{
    m_status.Set(0);
}
