#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "devices/LidarProxy.h"

// A sensor's proxy that streams one packet over and over at a steady rate: each pull copies the
// whole packets due since the first pull, as a sensor's stack would have buffered them.
class StreamingLidarProxy : public LidarProxy {
public:
    StreamingLidarProxy(const QString& code, std::vector<uint8_t> packet, double packetsPerSecond)
        : LidarProxy(code), m_packet(std::move(packet)), m_rate(packetsPerSecond)
    {
    }

    int MsgUpdateRawDataHandle() override
    {
        const auto now = std::chrono::steady_clock::now();
        if (!m_started) {
            m_started = true;
            m_start = now;
        }
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        const size_t sent = m_sent.load(std::memory_order_relaxed);
        size_t due = static_cast<size_t>(seconds * m_rate) - sent;
        const size_t room =
            RawDataCapacity() > 0 ? static_cast<size_t>(RawDataCapacity()) / m_packet.size() : 0;
        if (RawDataBuffer() == nullptr) {
            return StoreRawDataCount(-1);
        }
        // At most what fits the buffer; the rest comes with the next pull.
        due = due < room ? due : room;
        for (size_t i = 0; i < due; ++i) {
            std::memcpy(RawDataBuffer() + i * m_packet.size(), m_packet.data(), m_packet.size());
        }
        m_sent.store(sent + due, std::memory_order_relaxed);
        return StoreRawDataCount(static_cast<int32_t>(due * m_packet.size()));
    }

    // Packets handed out so far.
    size_t Sent() const { return m_sent.load(std::memory_order_relaxed); }

private:
    std::vector<uint8_t> m_packet;
    double m_rate;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_start;
    std::atomic<size_t> m_sent{0};
};
