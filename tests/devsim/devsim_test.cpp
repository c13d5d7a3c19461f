// The simulator against a plain peer made of raw sockets: what it sends is compared with bytes
// typed from the layouts (CRCs worked out by hand with a bitwise CRC, not with our tables), and
// what it is sent is typed the same way.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <map>
#include <optional>
#include <vector>

#include "DevSim.h"
#include "devsim_upgrade_script.h"
#include "NetworkIsolation.h"
#include "core/byte_io.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Datagram {
    Bytes bytes;
    QHostAddress sender;
    quint16 port = 0;
};

// One socket of the test's own "host", read synchronously.
class Peer {
public:
    bool Bind(const QHostAddress& address, quint16 port,
              QAbstractSocket::BindMode mode = QAbstractSocket::DefaultForPlatform)
    {
        return m_socket.bind(address, port, mode);
    }
    QUdpSocket& Socket() { return m_socket; }
    void Send(const Bytes& bytes, const char* to, quint16 port)
    {
        m_socket.writeDatagram(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qint64>(bytes.size()), QHostAddress(QString(to)), port);
    }
    // The next datagram, waiting up to timeoutMs.
    std::optional<Datagram> Next(int timeoutMs = 5000)
    {
        if (!m_socket.hasPendingDatagrams() && !m_socket.waitForReadyRead(timeoutMs)) {
            return std::nullopt;
        }
        const QNetworkDatagram d = m_socket.receiveDatagram();
        const QByteArray data = d.data();
        return Datagram{Bytes(data.begin(), data.end()), d.senderAddress(),
                        static_cast<quint16>(d.senderPort())};
    }
    // Datagrams up to and including the first one equal to `until`.
    std::vector<Datagram> Until(const Bytes& until, int timeoutMs = 5000)
    {
        std::vector<Datagram> seen;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            std::optional<Datagram> d = Next(static_cast<int>(timeoutMs - clock.elapsed()));
            if (!d) {
                break;
            }
            seen.push_back(*d);
            if (d->bytes == until) {
                break;
            }
        }
        return seen;
    }

private:
    QUdpSocket m_socket;
};

constexpr quint16 kHostCommandPort = 50001;
constexpr quint16 kHostPointPort = 50002;
constexpr quint16 kDevicePort = 65000;

// Commands of the test host at 127.0.0.1, command port 50001, point port 50002.
const Bytes kHandshake = {
    0xAA, 0x01, 0x19, 0x00,  // start, version, length 25
    0x00, 0x07, 0x00,        // command, sequence 7
    0xE8, 0x66,              // header CRC-16
    0x00, 0x01,              // general / handshake
    0x7F, 0x00, 0x00, 0x01,  // host 127.0.0.1, octets in dotted order
    0x52, 0xC3,              // point port 50002
    0x51, 0xC3,              // command port 50001
    0x52, 0xC3,              // point port again
    0x88, 0x1E, 0xE6, 0x3A,  // CRC-32
};
const Bytes kHandshakeAck = {
    0xAA, 0x01, 0x10, 0x00,  // length 16
    0x01, 0x07, 0x00,        // acknowledgement, sequence 7
    0x50, 0x6D,              // header CRC-16
    0x00, 0x01, 0x00,        // handshake, return code 0
    0x2D, 0xD8, 0xAD, 0x76,  // CRC-32
};
const Bytes kHeartbeat = {
    0xAA, 0x01, 0x0F, 0x00, 0x00, 0x00, 0x00,  // length 15, command, sequence 0
    0x38, 0xA4,                                // header CRC-16
    0x00, 0x03,                                // heartbeat
    0xC5, 0x68, 0x1A, 0x38,                    // CRC-32
};
const Bytes kHeartbeatAck = {
    0xAA, 0x01, 0x16, 0x00, 0x01, 0x00, 0x00,  // length 22, acknowledgement, sequence 0
    0xC0, 0x1B,                                // header CRC-16
    0x00, 0x03, 0x00,                          // heartbeat, return code 0
    0x01,                                      // work state 1, normal
    0x00,                                      // a byte the host does not read
    0x10, 0x00, 0x00, 0x40,                    // status code 0x40000010: a warning
    0x09, 0xFF, 0x16, 0xFF,                    // CRC-32
};
const Bytes kStart = {
    0xAA, 0x01, 0x10, 0x00, 0x00, 0x08, 0x00,  // length 16, command, sequence 8
    0x44, 0xB4,                                // header CRC-16
    0x00, 0x04, 0x01,                          // sampling: start
    0xD8, 0xAB, 0x03, 0x88,                    // CRC-32
};
const Bytes kStartAck = {
    0xAA, 0x01, 0x10, 0x00, 0x01, 0x08, 0x00,  // acknowledgement, sequence 8
    0x98, 0xEE,                                // header CRC-16
    0x00, 0x04, 0x00,                          // sampling, return code 0
    0x4E, 0xE6, 0x1B, 0xDB,                    // CRC-32
};
const Bytes kStop = {
    0xAA, 0x01, 0x10, 0x00, 0x00, 0x09, 0x00,  // command, sequence 9
    0x9C, 0xAD,                                // header CRC-16
    0x00, 0x04, 0x00,                          // sampling: stop
    0x77, 0xBC, 0xE7, 0xCD,                    // CRC-32
};
const Bytes kStopAck = {
    0xAA, 0x01, 0x10, 0x00, 0x01, 0x09, 0x00,  // acknowledgement, sequence 9
    0x40, 0xF7,                                // header CRC-16
    0x00, 0x04, 0x00,                          // sampling, return code 0
    0x77, 0xC1, 0xF8, 0xE9,                    // CRC-32
};

devsim::DeviceConfig Sensor(int type, int octet)
{
    devsim::DeviceConfig config = devsim::MakeSensorConfig(type, octet);
    config.broadcastIntervalMs = 200;
    return config;
}

TEST(DevSim, BroadcastsCarryTheLayoutBytes)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    Peer sdkListener;
    Peer v1Listener;
    ASSERT_TRUE(sdkListener.Bind(QHostAddress::AnyIPv4, 55000, QAbstractSocket::ShareAddress));
    ASSERT_TRUE(v1Listener.Bind(QHostAddress::AnyIPv4, 50000, QAbstractSocket::ShareAddress));
    devsim::DevSim sim;
    ASSERT_NE(sim.Add(Sensor(3, 2)), nullptr) << qPrintable(sim.LastError());
    ASSERT_NE(sim.Add(devsim::MakeV1SensorConfig(1, 3)), nullptr) << qPrintable(sim.LastError());

    const Bytes sdk = {
        0xAA, 0x01, 0x22, 0x00,  // start, version, length 34
        0x02, 0x00, 0x00,        // device message, sequence 0 (the first broadcast)
        0x65, 0x0D,              // header CRC-16
        0x00, 0x00,              // general / broadcast
        'Q',  'D',  '3',  '0',  '0', '2', '0', '0', '0', '0', '0', '0', '1', '1', '1', 0x00,
        0x03,                    // DeviceType 3
        0x00, 0x00,              // reserved
        0x39, 0x78, 0x33, 0x96,  // CRC-32
    };
    const Bytes v1 = {
        0x55, 0x20, 0x04,  // start, length 32 with the upper flag bit
        0x7B,              // header CRC-8
        0x00, 0x00,        // sender (V1 type 0), receiver
        0x00, 0x00,        // sequence 0
        0x20,              // flags: command frame
        0x32, 0x21,        // broadcast set and id
        'Q',  'V',  '1',  '0', '0', '3', '0', '0', '0', '0', '0', '0', '1', '1', '1', 0x00,
        0x00,        // V1 type 0: an Arkel sensor
        0xE8, 0xFD,  // command port 65000
        0x39, 0x10,  // CRC-16
    };
    const std::optional<Datagram> heardSdk = sdkListener.Next();
    ASSERT_TRUE(heardSdk);
    EXPECT_EQ(heardSdk->bytes, sdk);
    EXPECT_EQ(heardSdk->sender, QHostAddress("127.0.0.2"));
    EXPECT_EQ(heardSdk->port, kDevicePort) << "an SDK device broadcasts from its command port";
    const std::optional<Datagram> heardV1 = v1Listener.Next();
    ASSERT_TRUE(heardV1);
    EXPECT_EQ(heardV1->bytes, v1);
    EXPECT_EQ(heardV1->sender, QHostAddress("127.0.0.3"));
    // Both keep broadcasting.
    EXPECT_TRUE(sdkListener.Next());
    EXPECT_TRUE(v1Listener.Next());
}

TEST(DevSim, SdkSensorLinksAndStreamsAtTheRequestedRate)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    devsim::DeviceConfig config = Sensor(3, 2);
    config.dataType = 2;
    config.pointsPerSecond = 24000;  // 250 packets of 96 points per second
    config.statusCode = 0x40000010;
    devsim::SimDevice* device = sim.Add(config);
    ASSERT_NE(device, nullptr) << qPrintable(sim.LastError());

    Peer command;
    Peer points;
    ASSERT_TRUE(command.Bind(QHostAddress("127.0.0.1"), kHostCommandPort));
    ASSERT_TRUE(points.Bind(QHostAddress("127.0.0.1"), kHostPointPort));
    points.Socket().setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);

    command.Send(kHandshake, "127.0.0.2", kDevicePort);
    std::optional<Datagram> reply = command.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, kHandshakeAck);
    EXPECT_EQ(reply->sender, QHostAddress("127.0.0.2"));
    const devsim::DeviceStatus linked = device->Status();
    EXPECT_TRUE(linked.linked);
    EXPECT_EQ(linked.hostAddress, QHostAddress("127.0.0.1"));
    EXPECT_EQ(linked.hostPointPort, kHostPointPort);

    for (int i = 0; i < 2; ++i) {
        command.Send(kHeartbeat, "127.0.0.2", kDevicePort);
        reply = command.Next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->bytes, kHeartbeatAck);
    }

    // The stream runs between the device's handling of the start and of the stop; under load
    // either may lag the command, so the rate is bounded by the shortest span the stream surely
    // covered (start acknowledged to stop sent) and the longest it may have covered (start sent
    // to stop acknowledged).
    QElapsedTimer clock;
    clock.start();
    command.Send(kStart, "127.0.0.2", kDevicePort);
    reply = command.Next();
    ASSERT_TRUE(reply);
    const qint64 startAckedNs = clock.nsecsElapsed();
    EXPECT_EQ(reply->bytes, kStartAck);
    int packets = 0;
    int badPackets = 0;
    uint64_t lastTimestamp = 0;
    bool timestampsRise = true;
    auto take = [&](const Datagram& d) {
        ++packets;
        const Bytes& p = d.bytes;
        // Data type 2: 18-byte header and 96 points of 14 bytes; slot 0 and id 1 off a hub;
        // the status code in the error code field.
        if (p.size() != 1362 || p[9] != 2 || p[1] != 0 || p[2] != 1 ||
            ReadLe32(p.data() + 4) != 0x40000010u || d.sender != QHostAddress("127.0.0.2")) {
            ++badPackets;
            return;
        }
        const uint64_t timestamp = ReadLe64(p.data() + 10);
        timestampsRise = timestampsRise && (packets == 1 || timestamp > lastTimestamp);
        lastTimestamp = timestamp;
    };
    while (clock.elapsed() < 2000) {
        if (std::optional<Datagram> d = points.Next(100)) {
            take(*d);
        }
    }
    const qint64 stopSentNs = clock.nsecsElapsed();
    command.Send(kStop, "127.0.0.2", kDevicePort);
    reply = command.Next();
    ASSERT_TRUE(reply);
    const qint64 stopAckedNs = clock.nsecsElapsed();
    EXPECT_EQ(reply->bytes, kStopAck);
    // The device sends nothing after its stop acknowledgement, so what it sent is queued now.
    while (points.Socket().hasPendingDatagrams()) {
        take(*points.Next(0));
    }
    EXPECT_EQ(badPackets, 0);
    EXPECT_TRUE(timestampsRise);
    const double least = 250.0 * static_cast<double>(stopSentNs - startAckedNs) / 1e9;
    const double most = 250.0 * static_cast<double>(stopAckedNs) / 1e9;
    EXPECT_GE(packets, 0.95 * least);
    EXPECT_LE(packets, 1.05 * most + 1);
    EXPECT_FALSE(device->Status().sampling);
}

TEST(DevSim, V1SensorConnectsBeatsAndDisconnects)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    devsim::SimDevice* device = sim.Add(devsim::MakeV1SensorConfig(1, 3));
    ASSERT_NE(device, nullptr) << qPrintable(sim.LastError());
    Peer command;
    ASSERT_TRUE(command.Bind(QHostAddress("127.0.0.1"), kHostCommandPort));

    struct Exchange {
        const char* why;
        Bytes request;
        Bytes reply;
    };
    const Exchange kExchanges[] = {
        {"handshake, answered by id 36",
         {0x55, 0x13, 0x04, 0x03,  // start, length 19, header CRC-8
          0x0A, 0xAD,              // host, receiver type 13 index 5
          0x05, 0x00, 0x80,        // sequence 5, flags: handshake bit, handshake frame
          0x32, 0x21,              // set 50, id 33
          0x01, 0x00, 0x00, 0x7F,  // host 127.0.0.1 as a number, least significant first
          0x52, 0xC3,              // data port 50002
          0x9E, 0x74},             // CRC-16
         {0x55, 0x0E, 0x04, 0x66,  // length 14
          0x00, 0x0A,              // sender: V1 type 0, receiver: the host
          0x05, 0x00, 0x00,        // sequence 5, handshake frame
          0x32, 0x24, 0x00,        // set 50, id 36, return code 0
          0x11, 0xDB}},
        {"heartbeat",
         {0x55, 0x11, 0x04, 0x92, 0x0A, 0xAD, 0x00, 0x00, 0x40,  // sequence 0, heartbeat frame
          0x32, 0x23,                                            // id 35
          0xA0, 0x0F, 0x00, 0x00,                                // twice the 2000 ms interval
          0x51, 0x5F},
         {0x55, 0x0E, 0x04, 0x66, 0x00, 0x0A, 0x00, 0x00, 0x40, 0x32, 0x23, 0x00, 0x29, 0x94}},
        {"disconnect",
         {0x55, 0x0E, 0x04, 0x66, 0x0A, 0xAD, 0x06, 0x00, 0x20,  // sequence 6, command frame
          0x32, 0x22, 0x00,                                      // id 34, one zero byte
          0xBA, 0x08},
         {0x55, 0x0E, 0x04, 0x66, 0x00, 0x0A, 0x06, 0x00, 0x20, 0x32, 0x22, 0x00, 0xEF, 0x0C}},
    };
    bool linkedAfterHandshake = false;
    for (const Exchange& e : kExchanges) {
        SCOPED_TRACE(e.why);
        command.Send(e.request, "127.0.0.3", kDevicePort);
        const std::optional<Datagram> reply = command.Next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->bytes, e.reply);
        if (&e == &kExchanges[0]) {
            linkedAfterHandshake = device->Status().linked;
        }
    }
    EXPECT_TRUE(linkedAfterHandshake);
    EXPECT_FALSE(device->Status().linked);
    EXPECT_EQ(device->Status().heartbeats, 1);
}

TEST(DevSim, ScriptedFaultsChangeTheNextMatchingReply)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    devsim::SimDevice* device = sim.Add(Sensor(1, 5));
    ASSERT_NE(device, nullptr) << qPrintable(sim.LastError());
    Peer command;
    ASSERT_TRUE(command.Bind(QHostAddress("127.0.0.1"), kHostCommandPort));

    // Device information (0/0x02) asked twice; the fault takes only the first answer.
    const Bytes ask11 = {0xAA, 0x01, 0x0F, 0x00, 0x00, 0x11, 0x00,  // sequence 0x11
                         0x71, 0x28, 0x00, 0x02, 0x3E, 0x7C, 0xA4, 0x89};
    const Bytes ask22 = {0xAA, 0x01, 0x0F, 0x00, 0x00, 0x22, 0x00,  // sequence 0x22
                         0xBB, 0xB4, 0x00, 0x02, 0xCB, 0x46, 0xB3, 0xE6};
    const Bytes answer11 = {0xAA, 0x01, 0x14, 0x00, 0x01, 0x11,
                            0x00, 0x01, 0x81, 0x00, 0x02,  // device information
                            0x00,                          // return code 0
                            0x01, 0x0A, 0x02, 0x07,        // firmware 1.10.2.7
                            0x6E, 0x59, 0x1D, 0x23};
    const Bytes answer22 = {0xAA, 0x01, 0x14, 0x00, 0x01, 0x22, 0x00, 0xCB, 0x1D, 0x00,
                            0x02, 0x00, 0x01, 0x0A, 0x02, 0x07, 0x1B, 0x5C, 0x53, 0xC7};
    Bytes badCrc = answer11;
    badCrc.back() ^= 0xFF;
    const Bytes truncated(answer11.begin(), answer11.end() - 5);
    Bytes garbage = {0x00, 0xAA, 0x01, 0x13, 0x37, 0x00};
    garbage.insert(garbage.end(), answer11.begin(), answer11.end());

    struct Case {
        const char* why;
        devsim::FaultKind kind;
        std::optional<Bytes> faulty;  // none: the first answer never comes
        const char* sender;
        bool afterTheSecond;
    };
    const Case kCases[] = {
        {"silence", devsim::FaultKind::Silence, std::nullopt, "", false},
        {"late reply", devsim::FaultKind::LateReply, answer11, "127.0.0.5", true},
        {"wrong command id", devsim::FaultKind::WrongCommandId,
         Bytes{0xAA, 0x01, 0x14, 0x00, 0x01, 0x11, 0x00, 0x01, 0x81, 0x00,
               0x03,  // id 3 in place of 2
               0x00, 0x01, 0x0A, 0x02, 0x07, 0xCB, 0x8A, 0x41, 0xE8},
         "127.0.0.5", false},
        {"non-zero return code", devsim::FaultKind::ReturnCode,
         Bytes{0xAA, 0x01, 0x14, 0x00, 0x01, 0x11, 0x00, 0x01, 0x81, 0x00, 0x02,
               0x05,  // return code 5
               0x01, 0x0A, 0x02, 0x07, 0x1E, 0xD6, 0xFD, 0xEB},
         "127.0.0.5", false},
        {"bad CRC", devsim::FaultKind::BadCrc, badCrc, "127.0.0.5", false},
        {"truncated", devsim::FaultKind::Truncated, truncated, "127.0.0.5", false},
        {"garbage before the frame", devsim::FaultKind::GarbageBefore, garbage, "127.0.0.5", false},
        {"foreign sender", devsim::FaultKind::ForeignSender, answer11, "127.0.0.250", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        devsim::FaultRule rule;
        rule.kind = c.kind;
        rule.cmdSet = 0;
        rule.cmdId = 2;
        rule.count = 1;
        rule.returnCode = 5;
        device->AddFault(rule);
        command.Send(ask11, "127.0.0.5", kDevicePort);
        command.Send(ask22, "127.0.0.5", kDevicePort);
        std::vector<Datagram> seen = command.Until(answer22);
        if (c.afterTheSecond) {
            const std::vector<Datagram> late = command.Until(answer11);
            seen.insert(seen.end(), late.begin(), late.end());
        }
        ASSERT_FALSE(seen.empty());
        std::vector<Bytes> got;
        for (const Datagram& d : seen) {
            got.push_back(d.bytes);
        }
        std::vector<Bytes> want;
        if (c.faulty && !c.afterTheSecond) {
            want.push_back(*c.faulty);
        }
        want.push_back(answer22);
        if (c.faulty && c.afterTheSecond) {
            want.push_back(*c.faulty);
        }
        EXPECT_EQ(got, want);
        if (c.faulty) {
            const Datagram& faulty = c.afterTheSecond ? seen.back() : seen.front();
            EXPECT_EQ(faulty.sender, QHostAddress(QString(c.sender)));
        }
    }
}

TEST(DevSim, HubListsItsSensorsAndStreamsThemWithSlotAndId)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    devsim::SubSensorConfig arkel = devsim::MakeSubSensorConfig(1, 1, 1);
    devsim::SubSensorConfig brenno = devsim::MakeSubSensorConfig(6, 9, 3);
    brenno.dataType = 7;  // three returns
    devsim::DeviceConfig config = devsim::MakeHubConfig(0, 4, {arkel, brenno});
    config.pointsPerSecond = 24000;
    ASSERT_NE(sim.Add(config), nullptr) << qPrintable(sim.LastError());
    Peer command;
    Peer points;
    ASSERT_TRUE(command.Bind(QHostAddress("127.0.0.1"), kHostCommandPort));
    ASSERT_TRUE(points.Bind(QHostAddress("127.0.0.1"), kHostPointPort));

    command.Send(kHandshake, "127.0.0.4", kDevicePort);
    std::optional<Datagram> reply = command.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, kHandshakeAck);

    const Bytes askList = {0xAA, 0x01, 0x0F, 0x00, 0x00, 0x40,
                           0x00, 0x5E, 0xE2, 0x02, 0x00,  // hub / sub-lidar list
                           0x3C, 0x08, 0x27, 0xF6};
    command.Send(askList, "127.0.0.4", kDevicePort);
    reply = command.Next();
    ASSERT_TRUE(reply);
    const Bytes list = {
        0x02, 0x00, 0x00,  // hub / sub-lidar list, return code 0
        0x02,              // two sensors
        'Q',  'S',  '1',  '1',  '1',  '0',  '0',  '0', '0', '0', '0', '0', '1', '1', '1', 0x00,
        0x01,                    // DeviceType 1
        0x01, 0x0A, 0x02, 0x07,  // firmware
        0x01, 0x01,              // slot 1, sensor id 1
        'Q',  'S',  '6',  '9',  '3',  '0',  '0',  '0', '0', '0', '0', '0', '1', '1', '1', 0x00,
        0x06, 0x01, 0x0A, 0x02, 0x07, 0x09, 0x03,  // slot 9, sensor id 3
    };
    const Bytes& r = reply->bytes;
    ASSERT_EQ(r.size(), 13 + list.size());
    EXPECT_EQ(Bytes(r.begin() + 9, r.end() - 4), list);
    EXPECT_EQ(ReadLe16(r.data() + 2), r.size());
    EXPECT_EQ(ReadLe16(r.data() + 5), 0x40) << "the request's sequence number";

    command.Send(kStart, "127.0.0.4", kDevicePort);
    reply = command.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, kStartAck);
    // Type 0 packets from slot 1 id 1, type 7 packets from slot 9 id 3, and nothing else.
    std::map<std::pair<int, int>, int> perPlace;
    int wrongType = 0;
    for (int i = 0; i < 200; ++i) {
        const std::optional<Datagram> d = points.Next();
        ASSERT_TRUE(d);
        const Bytes& p = d->bytes;
        ASSERT_GE(p.size(), 18u);
        ++perPlace[{p[1], p[2]}];
        const bool firstSensor = p[1] == 1 && p[2] == 1;
        if ((firstSensor && (p[9] != 0 || p.size() != 1318)) ||
            (!firstSensor && (p[9] != 7 || p.size() != 1278))) {
            ++wrongType;
        }
    }
    EXPECT_EQ(wrongType, 0);
    EXPECT_EQ(perPlace.size(), 2u);
    EXPECT_GT((perPlace[{1, 1}]), 0);
    EXPECT_GT((perPlace[{9, 3}]), 0);
}

TEST(DevSim, MulticastSearchAndResetAreAnsweredOnTheReplyGroup)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    devsim::SimDevice* sensor = sim.Add(Sensor(3, 2));
    devsim::SimDevice* hub = sim.Add(devsim::MakeHubConfig(0, 4, {}));
    ASSERT_NE(sensor, nullptr);
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(sim.Add(devsim::MakeV1SensorConfig(1, 3)), nullptr);
    Peer sender;
    Peer replies;
    ASSERT_TRUE(sender.Bind(QHostAddress::AnyIPv4, 54000,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    ASSERT_TRUE(replies.Bind(QHostAddress::AnyIPv4, 54000,
                             QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    ASSERT_TRUE(replies.Socket().joinMulticastGroup(QHostAddress("224.0.2.30")));

    // Our own requests reach the reply socket too (it listens on the port); answers are the
    // acknowledgement frames (byte 4 = 1) among what arrives.
    auto collect = [&](size_t wanted) {
        std::map<QString, Bytes> bySender;
        QElapsedTimer clock;
        clock.start();
        while (bySender.size() < wanted && clock.elapsed() < 5000) {
            const std::optional<Datagram> d = replies.Next(500);
            if (d && d->bytes.size() > 13 && d->bytes[4] == 0x01) {
                bySender[d->sender.toString()] = Bytes(d->bytes.begin() + 9, d->bytes.end() - 4);
            }
        }
        return bySender;
    };
    sender.Send(
        {0xAA, 0x01, 0x0F, 0x00, 0x00, 0x31, 0x00, 0x42, 0x0B, 0x00, 0xE0,  // multicast search
         0xAA, 0x55, 0x99, 0x18},
        "224.0.2.20", 54000);
    const std::map<QString, Bytes> found = collect(2);
    const Bytes sensorAnswer = {0x00, 0xE0, 0x00,  // search, return code 0
                                'Q',  'D',  '3',  '0', '0', '2', '0',  '0', '0',
                                '0',  '0',  '0',  '1', '1', '1', 0x00, 0x03};  // DeviceType 3
    const Bytes hubAnswer = {0x00, 0xE0, 0x00, 'Q', 'H', '0', '0', '0',  '4', '0', '0',
                             '0',  '0',  '0',  '0', '1', '1', '1', 0x00, 0x00};  // DeviceType 0
    EXPECT_EQ(found,
              (std::map<QString, Bytes>{{"127.0.0.2", sensorAnswer}, {"127.0.0.4", hubAnswer}}));

    sender.Send(
        {0xAA, 0x01, 0x20, 0x00, 0x00, 0x32, 0x00, 0x47, 0x2B, 0x00, 0xE1,  // multicast reset
         'Q',  'H',  '0',  '0',  '0',  '4',  '0',  '0',  '0',  '0',  '0',  '0', '1', '1', '1', 0x00,
         0x01,  // value 1
         0x65, 0x34, 0x38, 0xDE},
        "224.0.2.20", 54000);
    const std::map<QString, Bytes> reset = collect(1);
    const Bytes resetAnswer = {0x00, 0xE1, 0x00, 'Q', 'H', '0', '0', '0', '4', '0',
                               '0',  '0',  '0',  '0', '0', '1', '1', '1', 0x00};
    EXPECT_EQ(reset, (std::map<QString, Bytes>{{"127.0.0.4", resetAnswer}}));
    EXPECT_EQ(hub->Settings().resets, 1);
    EXPECT_EQ(sensor->Settings().resets, 0);
}

TEST(DevSim, UpgradeScriptFromTheCommandLine)
{
    devsim::V1FirmwareScript v1;
    devsim::SdkFirmwareScript sdk;
    EXPECT_EQ(devsim::ParseUpgradeScript(
                  "enter-code=167,enter-repeats=2,erase-steps=3,erase-step-ms=700,erase-never,"
                  "chunk=0x100,after-never,startup-state=4,startup-status=-10,startup-step=0,"
                  "old-version,hub-overall=1,hub-sensor-status=1,hub-sensor-percent=20,busy=10,"
                  "complete-code=3,progress-percent=255,progress-fail-from=2,"
                  "progress-fail-count=5",
                  v1, sdk),
              QString());
    EXPECT_EQ(v1.enterCode, 167);
    EXPECT_EQ(v1.enterCodeRepeats, 2);
    EXPECT_EQ(v1.eraseProgressReplies, 3);
    EXPECT_EQ(v1.eraseProgressIntervalMs, 700);
    EXPECT_FALSE(v1.eraseCompletes);
    EXPECT_EQ(v1.chunkSize, 256);
    EXPECT_EQ(v1.afterUpgrade, devsim::V1FirmwareScript::Return::Never);
    EXPECT_EQ(v1.startupWorkState, 4);
    EXPECT_EQ(v1.startupStatus, -10);
    EXPECT_EQ(v1.startupStep, 0u);
    EXPECT_FALSE(v1.newVersion);
    EXPECT_FALSE(sdk.newVersion);
    EXPECT_EQ(v1.overallStatus, 1);
    EXPECT_EQ(v1.subStatus, 1);
    EXPECT_EQ(v1.subPercent, 20);
    EXPECT_EQ(sdk.busyReplies, 10);
    EXPECT_EQ(sdk.completeCode, 3);
    EXPECT_EQ(sdk.reportedPercent, 255);
    EXPECT_EQ(sdk.failProgressFrom, 2);
    EXPECT_EQ(sdk.failProgressCount, 5);
    EXPECT_EQ(devsim::ParseUpgradeScript("after-loader", v1, sdk), QString());
    EXPECT_EQ(v1.afterUpgrade, devsim::V1FirmwareScript::Return::Loader);

    for (const char* bad : {"", "enter-code", "enter-code=256", "erase-never=1", "chunk=-1",
                            "startup-status=0x80000000", "reboot-slowly", "busy=2=3"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(devsim::ParseUpgradeScript(bad, v1, sdk).isEmpty());
    }
}

}  // namespace
