/*
 * Tests that SdkPclThread, living on its own QThread, binds the first free UDP port and stores
 * only whole point packets from the configured device address in its ring. It also checks that the
 * thread stops when its running flag drops. SetUp moves a new receiver onto the thread. Start
 * queues MsgInitSockHandle there and waits on Status. Each test then sends loopback datagrams,
 * polls Counters until all of them are classified, and only then reads the ring with ReadAll.
 * TearDown clears the running flag before it quits and joins the thread.
 */
#include "protocols/sdk/SdkPclThread.h"

#include <gtest/gtest.h>

#include <memory>

#include <QMetaObject>
#include <QThread>
#include <QUdpSocket>

#include "NetworkIsolation.h"
#include "link_test_support.h"

namespace {

using linktest::Bytes;

// A point packet of the given data type and length, header byte 9 the type, the rest a
// pattern that tells packets apart.
Bytes Packet(uint8_t dataType, size_t length, uint8_t mark)
{
    Bytes p(length);
    for (size_t i = 0; i < length; ++i) {
        // Each byte is mark + 7·i, truncated to a byte; for mark 1 that gives 1, 8, 15, … so two
        // packets of one length still differ. Byte 9 is then overwritten, so length must be at
        // least 10.
        p[i] = static_cast<uint8_t>(mark + i * 7);
    }
    p[9] = dataType;
    return p;
}

class SdkPclThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        m_receiver = new SdkPclThread;
        m_receiver->moveToThread(&m_thread);
        // The fixture never deletes the receiver: it is deleted on its own thread once that
        // thread's event loop finishes.
        QObject::connect(&m_thread, &QThread::finished, m_receiver, &QObject::deleteLater);
        m_thread.start();
    }

    void TearDown() override
    {
        // The running flag is cleared first so that a receive loop still going can end; otherwise
        // quit and wait could block.
        m_receiver->SetRunning(false);
        m_thread.quit();
        m_thread.wait();
    }

    // Starts the receive loop for the device at 127.0.0.2 on host 127.0.0.1; its status then.
    int Start()
    {
        m_receiver->SetHostAddress(linktest::Ip("127.0.0.1"));
        m_receiver->SetDeviceAddress(linktest::Ip("127.0.0.2"));
        // Queued, so the socket setup runs on m_thread, where the receiver lives, while this
        // thread waits on the status.
        QMetaObject::invokeMethod(m_receiver, &SdkPclThread::MsgInitSockHandle,
                                  Qt::QueuedConnection);
        return m_receiver->Status().WaitWhile(0, linktest::kWaitMs);
    }

    void Send(QUdpSocket& from, const Bytes& datagram)
    {
        // writeDatagram returns the byte count, so a partial or failed send fails the test here.
        ASSERT_EQ(from.writeDatagram(linktest::ToQt(datagram), QHostAddress::LocalHost,
                                     m_receiver->GetBoundPort()),
                  static_cast<qint64>(datagram.size()));
    }

    bool WaitForDatagrams(uint64_t count)
    {
        return linktest::WaitUntil([&] {
            const SdkPointCounters c = m_receiver->Counters();
            // Stored, rejected and ring-full datagrams are summed, so the wait ends once every
            // datagram has been handled, whichever way it went.
            return c.stored + c.rejected + c.ringFull >= count;
        });
    }

    QThread m_thread;
    SdkPclThread* m_receiver = nullptr;
};

TEST_F(SdkPclThreadTest, StoresOnlyWholePacketsFromTheDeviceOnTheFirstFreePort)
{
    // Holders that allow sharing: a receiver that shared too would bind beside them.
    QUdpSocket held[3];
    for (int i = 0; i < 3; ++i) {
        // Ports 50001–50003 are held with sharing allowed; the receiver is expected at 50004, so
        // it must have skipped them.
        ASSERT_TRUE(linktest::BindShared(held[i], "127.0.0.1", static_cast<quint16>(50001 + i)));
    }
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(m_receiver->GetBoundPort(), 50004);
    m_receiver->SetProcessing(true);

    QUdpSocket device;
    QUdpSocket foreign;
    ASSERT_TRUE(device.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    ASSERT_TRUE(foreign.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0));
    const Bytes cartesian = Packet(0, 1318, 1);
    const Bytes imu = Packet(6, 42, 2);
    Send(device, cartesian);
    Send(device, Packet(0, 700, 3));    // cut short: would break every packet after it
    Send(device, Packet(2, 1318, 4));   // a type 0 length with a type 2 header
    Send(foreign, Packet(0, 1318, 5));  // another host
    Send(device, imu);
    ASSERT_TRUE(WaitForDatagrams(5));

    std::vector<uint8_t> out(SdkPclThread::kRingSize);
    // 1318 + 42 = 1360 bytes are buffered, and a 1359-byte buffer gets -1 rather than a partial
    // read.
    EXPECT_EQ(m_receiver->ReadAll(out.data(), 1359), -1) << "one byte short of what is buffered";
    // Both accepted packets come back whole, in arrival order.
    ASSERT_EQ(m_receiver->ReadAll(out.data(), static_cast<int>(out.size())), 1318 + 42);
    out.resize(1318 + 42);
    EXPECT_EQ(out, linktest::Concat({cartesian, imu}));
    const SdkPointCounters counters = m_receiver->Counters();
    EXPECT_EQ(counters.stored, 2u);
    // Rejected: the short packet, the type/length mismatch and the packet from 127.0.0.3.
    EXPECT_EQ(counters.rejected, 3u);
}

TEST_F(SdkPclThreadTest, KeepsNothingWhileOffAndStopsWhenTheRunningFlagDrops)
{
    ASSERT_EQ(Start(), 1);
    QUdpSocket device;
    ASSERT_TRUE(device.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    Send(device, Packet(0, 1318, 1));
    ASSERT_TRUE(WaitForDatagrams(1));
    uint8_t out[2048];
    // With processing off, the datagram is counted but nothing reaches the ring.
    EXPECT_EQ(m_receiver->ReadAll(out, sizeof(out)), 0);

    m_receiver->SetProcessing(true);
    m_receiver->SetRunning(false);
    // Dropping the running flag takes the status from 1 back to 0 and also clears processing.
    EXPECT_EQ(m_receiver->Status().WaitWhile(1, linktest::kWaitMs), 0);
    EXPECT_FALSE(m_receiver->IsProcessing());
}

}  // namespace
