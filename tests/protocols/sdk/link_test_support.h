#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>

#include "core/crc.h"

// Helpers of the SDK link tests: addresses, frames assembled from the byte layout with the
// shared CRCs (independent of the codec under test), and waits that keep this thread's event
// loop turning.
namespace linktest {

using Bytes = std::vector<uint8_t>;

// Generous: a busy machine must never make a correct link look broken.
constexpr int kWaitMs = 10000;

inline uint32_t Ip(const char* text)
{
    return QHostAddress(QString::fromLatin1(text)).toIPv4Address();
}

// start 0xAA, version 1, total length, type, sequence number, header CRC-16 (init 0x5155) over
// bytes 0-6, payload, CRC-32 (init 0x454E440A) over everything before it; little-endian.
inline Bytes SdkFrame(uint8_t type, uint16_t seq, const Bytes& payload)
{
    const size_t total = payload.size() + 13;
    Bytes f = {0xAA,
               0x01,
               static_cast<uint8_t>(total),
               static_cast<uint8_t>(total >> 8),
               type,
               static_cast<uint8_t>(seq),
               static_cast<uint8_t>(seq >> 8)};
    const uint16_t h = CalcCrc16(f.data(), f.size(), 0x5155);
    f.push_back(static_cast<uint8_t>(h));
    f.push_back(static_cast<uint8_t>(h >> 8));
    f.insert(f.end(), payload.begin(), payload.end());
    const uint32_t c = CalcCrc32(f.data(), f.size(), 0x454E440A);
    for (int i = 0; i < 4; ++i) {
        f.push_back(static_cast<uint8_t>(c >> (8 * i)));
    }
    return f;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline QByteArray ToQt(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

inline Bytes FromQt(const QByteArray& bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

// Turns this thread's event loop until condition holds; false when timeoutMs pass first.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// A UDP socket on address:port (0: any free port) that may share its port with others, as a
// holder of a port that a link must not take.
inline bool BindShared(QUdpSocket& socket, const char* address, quint16 port)
{
    return socket.bind(QHostAddress(QString::fromLatin1(address)), port,
                       QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

}  // namespace linktest
