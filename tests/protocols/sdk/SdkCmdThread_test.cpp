/*
 * Exercises SdkCmdThread as a UDP transport between this host and one device played by a plain
 * socket on 127.0.0.2. The fixture moves the transport into its own QThread and reaches it only
 * through queued or blocking-queued invocations, while its signals are counted on an object of the
 * test thread. Bind must run before anything is sent: it picks the host command port and also
 * opens a first-generation socket 1000 ports above it. Frames from the device queue up for
 * TakeFrame, and loader replies on the upper socket queue up for TakeV1Frame.
 */
#include "protocols/sdk/SdkCmdThread.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QMetaObject>
#include <QThread>
#include <QUdpSocket>

#include "NetworkIsolation.h"
#include "link_test_support.h"

namespace {

using linktest::Bytes;

// The loader's reply to "enter upgrade": set 0, id 7, return byte 0, sequence number 5.
const Bytes kLoaderReply = {
    0x55, 0x0E, 0x04,  // start, length word 14 | 0x0400
    0x66,              // CRC-8 over bytes 0-2, init 0x77
    0xAD, 0x0A,        // sender (type 13, index 5), receiver (type 10)
    0x05, 0x00,        // sequence number 5
    0x00,              // flags
    0x00, 0x07,        // set 0, id 7
    0x00,              // return byte
    0x93, 0x26,        // CRC-16 over bytes 0-11, init 0x3692, low byte first
};

class SdkCmdThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test binds fixed loopback ports, so setup aborts unless the network is reported as
        // isolated.
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        ASSERT_TRUE(m_device.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        m_transport = new SdkCmdThread;
        m_transport->moveToThread(&m_thread);
        // The transport is deleted through deleteLater when m_thread finishes, so the quit and
        // wait in TearDown also end it.
        QObject::connect(&m_thread, &QThread::finished, m_transport, &QObject::deleteLater);
        // Counted in this thread, as the engine counts them in its own.
        QObject::connect(m_transport, &SdkCmdThread::MsgNewDataRecv, &m_context,
                         [this] { ++m_frameSignals; });
        QObject::connect(m_transport, &SdkCmdThread::MsgNewV1DataRecv, &m_context,
                         [this] { ++m_v1Signals; });
        m_thread.start();
        m_transport->SetHostAddress(linktest::Ip("127.0.0.1"));
        m_transport->SetDeviceAddress(linktest::Ip("127.0.0.2"));
        // Sends go to the ephemeral port of m_device, so the test can read whatever the transport
        // puts on the wire.
        m_transport->SetDeviceCmdPort(m_device.localPort());
    }

    void TearDown() override
    {
        m_thread.quit();
        m_thread.wait();
    }

    // Queues the socket setup into the transport thread and waits up to kWaitMs while Status still
    // reads 0; the tests treat a returned 1 as bound.
    int Bind()
    {
        QMetaObject::invokeMethod(m_transport, &SdkCmdThread::MsgInitSocketHandle,
                                  Qt::QueuedConnection);
        return m_transport->Status().WaitWhile(0, linktest::kWaitMs);
    }

    // BlockingQueuedConnection runs SendToDevice in the transport thread and holds this thread
    // until it returns, so the lambda can take payload and the result by reference; the result is
    // the byte count sent, or -1.
    int Send(uint16_t seq, const Bytes& payload)
    {
        int result = 0;
        QMetaObject::invokeMethod(
            m_transport,
            [&] {
                return m_transport->SendToDevice(seq, payload.data(),
                                                 static_cast<int>(payload.size()));
            },
            Qt::BlockingQueuedConnection, &result);
        return result;
    }

    QThread m_thread;
    QObject m_context;
    SdkCmdThread* m_transport = nullptr;
    QUdpSocket m_device;
    int m_frameSignals = 0;
    int m_v1Signals = 0;
};

TEST_F(SdkCmdThreadTest, BindsTheFirstPortWhosePairIsFree)
{
    // 50001 is taken; 50002 is free but its first-generation partner 51002 is not.
    QUdpSocket held[2];
    ASSERT_TRUE(linktest::BindShared(held[0], "127.0.0.1", 50001));
    ASSERT_TRUE(linktest::BindShared(held[1], "127.0.0.1", 51002));
    // Ports are tried upward from 50001, and each needs itself and the port 1000 above it free:
    // 50001 fails, 50002 fails on 51002, so 50003 and 51003 are taken.
    ASSERT_EQ(Bind(), 1);
    EXPECT_EQ(m_transport->GetHostCmdPort(), 50003);
    QUdpSocket probe;
    EXPECT_FALSE(linktest::BindShared(probe, "127.0.0.1", 51003)) << "first-generation socket";
    EXPECT_TRUE(linktest::BindShared(probe, "127.0.0.1", 51001)) << "released after 50001 failed";
}

// Three frames must be queued, both halves of the first datagram and the pushed message, while the
// foreign sender and the one-byte payload leave neither an entry nor a signal.
TEST_F(SdkCmdThreadTest, QueuesEveryFrameOfTheDeviceAndNothingElse)
{
    ASSERT_EQ(Bind(), 1);
    const QHostAddress host(QHostAddress::LocalHost);
    const quint16 port = m_transport->GetHostCmdPort();
    QUdpSocket foreign;
    ASSERT_TRUE(foreign.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0));

    // Two acknowledgements in one datagram, each with set, id and return code.
    const Bytes first = linktest::SdkFrame(1, 7, {0x01, 0x05, 0x00, 0x01});
    const Bytes second = linktest::SdkFrame(1, 8, {0x02, 0x08, 0x00});
    m_device.writeDatagram(linktest::ToQt(linktest::Concat({first, second})), host, port);
    // A host that is not the device, and a payload too short to name set and id.
    foreign.writeDatagram(linktest::ToQt(linktest::SdkFrame(1, 9, {0x00, 0x03, 0x00})), host, port);
    m_device.writeDatagram(linktest::ToQt(linktest::SdkFrame(2, 10, {0x00})), host, port);
    // A pushed message, last, to know that everything before it was read.
    m_device.writeDatagram(linktest::ToQt(linktest::SdkFrame(2, 11, {0x00, 0x07, 1, 2, 3, 4})),
                           host, port);
    // One MsgNewDataRecv is raised per queued frame, so the count tracks the queue length.
    ASSERT_TRUE(linktest::WaitUntil([&] { return m_frameSignals >= 3; }));

    struct Want {
        uint16_t seq;
        uint8_t type;
        int cmdSet;
        int cmdId;
        Bytes payload;
    };
    // Set and id are read from the first two payload bytes, but the queued payload keeps them; the
    // type is 1 for the two acknowledgements and 2 for the pushed message.
    const Want wants[] = {{7, 1, 1, 5, {0x01, 0x05, 0x00, 0x01}},
                          {8, 1, 2, 8, {0x02, 0x08, 0x00}},
                          {11, 2, 0, 7, {0x00, 0x07, 1, 2, 3, 4}}};
    for (const Want& want : wants) {
        SCOPED_TRACE(want.seq);
        SdkReceivedFrame frame;
        ASSERT_EQ(m_transport->TakeFrame(&frame), 1);
        EXPECT_EQ(frame.seq, want.seq);
        EXPECT_EQ(frame.type, want.type);
        EXPECT_EQ(frame.cmdSet, want.cmdSet);
        EXPECT_EQ(frame.cmdId, want.cmdId);
        EXPECT_EQ(frame.payload, want.payload);
    }
    SdkReceivedFrame none;
    // An empty queue gives -1, and the count staying at 3 shows that the rejected datagrams raised
    // no signal.
    EXPECT_EQ(m_transport->TakeFrame(&none), -1);
    EXPECT_EQ(m_frameSignals, 3);
}

TEST_F(SdkCmdThreadTest, SendsToTheDeviceAndHearsItsLoader)
{
    EXPECT_EQ(Send(1, {0x00, 0x02}), -1) << "nothing is sent before the sockets are bound";
    ASSERT_EQ(Bind(), 1);
    // 15 bytes: the 13 bytes of framing around a frame plus the 2 payload bytes.
    ASSERT_EQ(Send(0x1234, {0x00, 0x02}), 15);
    ASSERT_TRUE(linktest::WaitUntil([&] { return m_device.hasPendingDatagrams(); }));
    QByteArray datagram(64, 0);
    QHostAddress from;
    quint16 fromPort = 0;
    datagram.resize(static_cast<int>(m_device.readDatagram(datagram.data(), 64, &from, &fromPort)));
    // The packed frame matches one built with type 0 and the given sequence number, and it leaves
    // from the host command port.
    EXPECT_EQ(linktest::FromQt(datagram), linktest::SdkFrame(0, 0x1234, {0x00, 0x02}));
    EXPECT_EQ(fromPort, m_transport->GetHostCmdPort());

    // The loader answers the first-generation socket, 1000 above the command port.
    QUdpSocket loader;
    ASSERT_TRUE(loader.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    loader.writeDatagram(linktest::ToQt(kLoaderReply), QHostAddress::LocalHost,
                         static_cast<quint16>(m_transport->GetHostCmdPort() + 1000));
    ASSERT_TRUE(linktest::WaitUntil([&] { return m_v1Signals == 1; }));
    SdkReceivedFrame frame;
    ASSERT_EQ(m_transport->TakeV1Frame(&frame), 1);
    EXPECT_EQ(frame.seq, 5);
    EXPECT_EQ(frame.cmdSet, 0);
    EXPECT_EQ(frame.cmdId, 7);
    // The first-generation payload starts after the command id, so only the return byte remains.
    EXPECT_EQ(frame.payload, Bytes{0x00});
}

}  // namespace
