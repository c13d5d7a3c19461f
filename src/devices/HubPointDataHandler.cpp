#include "HubPointDataHandler.h"

#include <QDebug>
#include <QTimer>

#include "points/point_packet.h"

HubPointDataHandler::HubPointDataHandler(PointSource source)
    : m_source(std::move(source)),
      m_rings(std::make_shared<Rings>()),
      m_readBuffer(new uint8_t[kReadBufferSize])
{
    for (HubPointRing& ring : *m_rings) {
        if (!ring.Allocate(kRingSize)) {
            qWarning() << "hub point ring: no memory for" << kRingSize << "bytes";
        }
    }
}

HubPointDataHandler::~HubPointDataHandler()
{
    if (m_timer != nullptr) {
        m_timer->stop();
        delete m_timer;
    }
}

std::shared_ptr<HubPointRing> HubPointDataHandler::GetRing(int slotIndex, int lidarIndex) const
{
    if (slotIndex < 0 || slotIndex >= kSlotCount || lidarIndex < 0 || lidarIndex >= kLidarIdCount) {
        return nullptr;
    }
    return std::shared_ptr<HubPointRing>(
        m_rings, &(*m_rings)[static_cast<size_t>(slotIndex * kLidarIdCount + lidarIndex)]);
}

// The packets of a read follow each other without gaps, and only the data type tells a
// packet's length, so an unknown type leaves no way to find the next packet: the rest of the
// read is dropped, as is a packet the read ends inside. A packet for a slot or sensor id the
// hub cannot have is passed over by its length.
void HubPointDataHandler::Distribute(const uint8_t* data, size_t size)
{
    size_t offset = 0;
    while (offset + kPointPacketHeaderSize <= size) {
        const uint8_t* packet = data + offset;
        const size_t length = PointPacketLength(packet[kPacketDataTypeAt]);
        if (length == 0) {
            break;
        }
        const int slot = packet[kPacketSlotAt];
        const int lidarId = packet[kPacketLidarIdAt];
        if (slot < 1 || slot > kSlotCount || lidarId < 1 || lidarId > kLidarIdCount) {
            offset += length;
            continue;
        }
        if (offset + length > size) {
            break;
        }
        HubPointRing& ring =
            (*m_rings)[static_cast<size_t>((slot - 1) * kLidarIdCount + lidarId - 1)];
        if (ring.Write(packet, static_cast<uint32_t>(length)) < 0) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
        }
        offset += length;
    }
}

void HubPointDataHandler::MsgDistributeStateChanged(bool is_distribute)
{
    if (m_timer == nullptr) {
        m_timer = new QTimer();
        m_timer->setInterval(kDistributeIntervalMs);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, &HubPointDataHandler::GetDataTimeoutHandle);
    }
    if (is_distribute) {
        m_timer->start();
        return;
    }
    const bool wasDistributing = m_timer->isActive();
    m_timer->stop();
    // The hub was told to stop before this arrives, and the link still holds the packets that
    // came in since the last step (up to 9 ms of the stream). Taken now, they reach their
    // sensors with the rest of this run instead of waiting for the next start and arriving
    // ahead of its stream.
    if (wasDistributing) {
        GetDataTimeoutHandle();
    }
    const uint64_t dropped = DroppedPackets();
    if (dropped > 0) {
        qDebug() << "hub point distributor: packets dropped on full rings so far:" << dropped;
    }
}

void HubPointDataHandler::MsgSubLidarChangedHandle()
{
    for (HubPointRing& ring : *m_rings) {
        ring.Clear();
    }
    emit MsgSubLidarChangeFinished();
}

void HubPointDataHandler::GetDataTimeoutHandle()
{
    if (!m_source) {
        return;
    }
    const int n = m_source(m_readBuffer.get(), kReadBufferSize);
    if (n <= 0) {
        return;
    }
    Distribute(m_readBuffer.get(), static_cast<size_t>(n));
}
