#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <QObject>

#include "core/ByteRingBuffer.h"
#include "protocols/sdk/SdkTransportStatus.h"

// What the point receiver did with the datagrams it read, since it was built.
struct SdkPointCounters {
    uint64_t stored = 0;
    // Not from the device, not a whole packet of a known data type, or read while point data
    // was switched off.
    uint64_t rejected = 0;
    // A whole packet that found no room in the ring.
    uint64_t ringFull = 0;
};

// The point transport of one SDK link: receives the device's point datagrams and stores every
// whole packet from the device's address in a 2 MiB byte ring, which the link's one point
// consumer empties through the facade. The ring therefore holds whole packets only, back to
// back as received.
//
// Lives in its worker thread, which spends its life inside MsgInitSockHandle once the link is
// set up; the engine reaches it through the queued signals and the thread-safe setters. ReadAll
// is for the one consumer thread. Addresses hold the first octet in their most significant byte.
class SdkPclThread : public QObject {
    Q_OBJECT

public:
    static constexpr uint16_t kFirstPort = 50001;
    static constexpr uint16_t kLastPort = 50999;
    static constexpr uint32_t kRingSize = 2 * 1024 * 1024;
    static constexpr int kSocketReceiveBuffer = 1024 * 1024;
    static constexpr int kWaitMs = 10;

    SdkPclThread();
    ~SdkPclThread() override;

    // 0 idle, 1 receiving, -1 binding failed.
    const SdkTransportStatus& Status() const { return m_status; }

    // The receive loop runs while this is set (it is at construction); clearing it ends the
    // loop within kWaitMs.
    void SetRunning(bool running) { m_running = running; }
    // Datagrams are stored only while this is set.
    void SetProcessing(bool processing) { m_processing = processing; }
    bool IsProcessing() const { return m_processing; }
    void SetHostAddress(uint32_t address) { m_hostAddress = address; }
    void SetDeviceAddress(uint32_t address) { m_deviceAddress = address; }
    void SetBoundPort(uint16_t port) { m_boundPort = port; }
    uint16_t GetBoundPort() const { return m_boundPort; }

    // Every buffered byte, oldest first, and their count (0 when empty); -1 with nothing taken
    // when more bytes are buffered than capacity.
    int ReadAll(uint8_t* buffer, int capacity);
    SdkPointCounters Counters() const;

public slots:
    // Binds the point socket, then receives until the running flag is cleared.
    void MsgInitSockHandle();
    void MsgDeleteSockHandle();

private:
    SdkTransportStatus m_status;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_processing{false};
    std::atomic<uint32_t> m_hostAddress{0};
    std::atomic<uint32_t> m_deviceAddress{0};
    std::atomic<uint16_t> m_boundPort{0};
    std::atomic<uint64_t> m_stored{0};
    std::atomic<uint64_t> m_rejected{0};
    std::atomic<uint64_t> m_ringFull{0};

    // Receive loop only.
    std::vector<uint8_t> m_receiveBuffer;

    ByteRingBuffer m_ring;
};
