/*
 * Wraps one IPv4 datagram descriptor that is -1 whenever no socket is open; every method checks it
 * first and reports failure on a closed socket without calling the kernel. The intended order is
 * Open, then optionally SetReceiveBufferSize, then Bind, then a loop of WaitReadable followed by
 * ReceiveNow.
 */
#include "platform/UdpDatagramSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

UdpDatagramSocket::~UdpDatagramSocket()
{
    Close();
}

bool UdpDatagramSocket::Open()
{
    // Reopening closes the previous descriptor first, so calling Open twice does not leak one.
    Close();
    // SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

void UdpDatagramSocket::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int UdpDatagramSocket::SetReceiveBufferSize(int bytes)
{
    if (m_fd < 0 || ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) != 0) {
        return -1;
    }
    int granted = 0;
    socklen_t length = sizeof(granted);
    if (::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) {
        return -1;
    }
    return granted;
}

bool UdpDatagramSocket::Bind(uint32_t address, uint16_t port)
{
    if (m_fd < 0) {
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The address arrives in host order and is turned to network order, so 0x7F000001 binds
    // 127.0.0.1.
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(port);
    return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
}

UdpDatagramSocket::WaitResult UdpDatagramSocket::WaitReadable(int timeoutMs)
{
    if (m_fd < 0) {
        return WaitResult::Failed;
    }
    pollfd entry{};
    entry.fd = m_fd;
    entry.events = POLLIN;
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready < 0) {
        // A signal interrupting poll counts as a timeout, so the caller's loop waits again instead
        // of treating the socket as broken.
        return errno == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
    }
    if (ready == 0) {
        return WaitResult::TimedOut;
    }
    // A pending socket error also wakes the wait; the next read returns and clears it.
    return WaitResult::Readable;
}

int UdpDatagramSocket::ReceiveNow(uint8_t* buffer, size_t capacity, uint32_t* senderAddress,
                                  uint16_t* senderPort)
{
    if (m_fd < 0) {
        return -1;
    }
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    // MSG_TRUNC makes the result the datagram's real length, so an oversize one is seen as
    // such instead of passing for a shorter datagram.
    const ssize_t n = ::recvfrom(m_fd, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
        return -1;
    }
    // Either sender pointer may be null when the caller does not need that part.
    if (senderAddress != nullptr) {
        *senderAddress = ntohl(from.sin_addr.s_addr);
    }
    if (senderPort != nullptr) {
        *senderPort = ntohs(from.sin_port);
    }
    return static_cast<int>(n);
}
