#pragma once

#include <cstddef>
#include <cstdint>

// A plain IPv4 UDP socket for a receiver that runs its own loop: bind without address sharing,
// a kernel receive buffer of a chosen size, a bounded wait for data, and non-blocking reads.
// Addresses hold the first octet in their most significant byte. Use from one thread.
class UdpDatagramSocket {
public:
    enum class WaitResult : uint8_t { Readable, TimedOut, Failed };

    UdpDatagramSocket() = default;
    ~UdpDatagramSocket();
    UdpDatagramSocket(const UdpDatagramSocket&) = delete;
    UdpDatagramSocket& operator=(const UdpDatagramSocket&) = delete;

    bool Open();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Asks for a receive buffer of bytes and returns what the kernel granted (Linux reports
    // twice the usable size and caps the request at net.core.rmem_max), or -1.
    int SetReceiveBufferSize(int bytes);
    // No address reuse: a port another socket holds on the same address is refused, so a
    // search for a free port finds one that is really free.
    bool Bind(uint32_t address, uint16_t port);

    // Readable also when a socket error is pending (the next read clears it); Failed only when
    // the socket itself cannot be waited on.
    WaitResult WaitReadable(int timeoutMs);
    // Takes one pending datagram without blocking. Returns its full length, which exceeds
    // capacity when the datagram did not fit (only capacity bytes are then copied); -1 when
    // nothing is pending or the read failed.
    int ReceiveNow(uint8_t* buffer, size_t capacity, uint32_t* senderAddress, uint16_t* senderPort);

private:
    int m_fd = -1;
};
