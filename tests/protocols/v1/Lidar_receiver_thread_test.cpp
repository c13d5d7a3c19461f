/*
 * Drives the version 1 control interface and its receiver directly from each test. Datagrams enter
 * through the interface's take path, which checks the sender and copies the accepted bytes into a
 * fixed ring. The receiver's handling step then parses frames out of that ring and either queues
 * reply records or emits heartbeat signals. The fixture owns one interface, one codec wired to it,
 * and one receiver wired to both. The last test binds real loopback sockets to check free-port
 * search and opening and closing the command channel.
 */
#include "protocols/v1/Lidar_receiver_thread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <QHostAddress>
#include <QUdpSocket>

#include "NetworkIsolation.h"
#include "devsim_wire.h"
#include "protocols/v1/Lidar_ctrl_interface_thread.h"
#include "protocols/v1/Lidar_protocol.h"

// The control interface and the receiver driven by hand in the test thread: datagrams go in
// through the socket reader's own path, frames come out as queued replies and heartbeats.
namespace {

using Bytes = std::vector<uint8_t>;

// The address registered as the device in SetUp; Take sends from here unless told otherwise.
const QHostAddress kDevice(QStringLiteral("127.0.0.2"));
// Another loopback address that is never registered, so its datagrams count as foreign.
const QHostAddress kForeign(QStringLiteral("127.0.0.250"));

// Frames come from the simulator's own encoder, written apart from the viewer's codec.
Bytes Reply(uint8_t set, uint8_t id, uint16_t seq, const Bytes& payload)
{
    // The first payload byte comes back as the return code and the rest as data: payload 00 A1 A2
    // gives code 0 and data A1 A2.
    devsim::V1Frame frame;
    frame.sender = 0x0D;
    frame.receiver = 0x0A;
    frame.seq = seq;
    frame.flags = devsim::V1Flags(devsim::V1FrameType::Command, false);
    frame.set = set;
    frame.id = id;
    frame.payload = payload;
    return devsim::EncodeV1Frame(frame);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    // Frames joined end to end travel in one datagram, so the receiver has to split several frames
    // out of a single read.
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class V1ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops before any socket work unless the network is isolated, so the loopback traffic
        // below reaches no real device.
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        // Only datagrams from kDevice are accepted after this; every other sender is refused by
        // take_ctrl_datagram.
        m_ctrl.set_device_address(kDevice, 65000, 0);
        m_receiver.set_interfaces(&m_codec, &m_ctrl, nullptr);
        // Heartbeat replies never reach the record queue, so this counter is the only way the
        // tests see them.
        QObject::connect(&m_receiver, &Lidar_receiver_thread::msg_heart_beat,
                         [this] { ++m_heartbeats; });
    }

    bool Take(const Bytes& datagram, const QHostAddress& from = kDevice)
    {
        // False means the datagram was refused, either for its sender or because the ring lacked
        // room for all of it.
        return m_ctrl.take_ctrl_datagram(from, datagram.data(), datagram.size());
    }

    std::vector<V1AckRecord> Drain()
    {
        // One handling pass parses everything in the ring; records are then popped until
        // get_package stops returning 1.
        m_receiver.data_handing_handle();
        std::vector<V1AckRecord> records;
        V1AckRecord record;
        while (m_receiver.get_package(record) == 1) {
            records.push_back(record);
        }
        return records;
    }

    Lidar_ctrl_interface_thread m_ctrl;
    // Declared after m_ctrl, so the interface is already constructed when the codec receives its
    // address.
    Lidar_protocol m_codec{&m_ctrl};
    Lidar_receiver_thread m_receiver;
    int m_heartbeats = 0;
};

TEST_F(V1ReceiverTest, RepliesAreQueuedInOrderWithTheirBytesCopied)
{
    ASSERT_TRUE(Take(Concat({Reply(0, 9, 4, {0x00, 0xA1, 0xA2}), Reply(50, 196, 5, {0x00})})));
    const std::vector<V1AckRecord> records = Drain();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].cmd_set, 0);
    EXPECT_EQ(records[0].cmd_id, 9);
    EXPECT_EQ(records[0].seq_num, 4);
    EXPECT_EQ(records[0].ret_code, 0);
    EXPECT_EQ(Bytes(records[0].data, records[0].data + records[0].data_len), (Bytes{0xA1, 0xA2}));
    EXPECT_EQ(records[1].cmd_id, 196);
    EXPECT_EQ(records[1].data_len, 0);
}

TEST_F(V1ReceiverTest, DropsCodeOneSignalsHeartbeatsAndKeepsFramesBeforeATruncatedOne)
{
    const Bytes truncated = Reply(0, 8, 3, {0x00, 0x00, 0x02});
    // Heartbeats are recognised by id 35 alone: set 0 and set 7 both count, and neither becomes a
    // record.
    ASSERT_TRUE(Take(Concat({
        Reply(0, 9, 1, {0x01}),                         // return code 1: never reaches the engine
        Reply(0, 35, 2, {0x00}),                        // heartbeat reply, whatever its set
        Reply(7, 35, 9, {0x05}),                        // another heartbeat reply
        Reply(0, 10, 3, {0x00}),                        // a reply
        Bytes(truncated.begin(), truncated.end() - 3),  // its end never came
    })));
    const std::vector<V1AckRecord> records = Drain();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].cmd_id, 10);
    EXPECT_EQ(m_heartbeats, 2);
    // The partial frame yields no record on a second pass either.
    EXPECT_TRUE(Drain().empty());
}

TEST_F(V1ReceiverTest, DatagramsFromOtherSendersNeverReachTheRing)
{
    EXPECT_FALSE(Take(Reply(0, 9, 1, {0x00}), kForeign));
    EXPECT_FALSE(Take(Reply(0, 35, 1, {0x00}), kForeign));
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(m_heartbeats, 0);
    EXPECT_EQ(m_ctrl.foreign_datagrams(), 2u);
}

TEST_F(V1ReceiverTest, ADatagramThatDoesNotFitIsDroppedWholeAndUnreadBytesStay)
{
    // Three datagrams of 300 000 bytes fill the 1 MiB ring; the fourth does not fit.
    std::vector<Bytes> datagrams;
    for (uint8_t fill = 1; fill <= 4; ++fill) {
        datagrams.emplace_back(300000, fill);
    }
    // Three datagrams make 900 000 bytes, which fit in 1 048 576. A fourth would need 1 200 000,
    // so it is refused whole rather than cut to the 148 576 bytes still free.
    EXPECT_TRUE(Take(datagrams[0]));
    EXPECT_TRUE(Take(datagrams[1]));
    EXPECT_TRUE(Take(datagrams[2]));
    EXPECT_FALSE(Take(datagrams[3]));
    EXPECT_EQ(m_ctrl.dropped_datagrams(), 1u);

    Bytes unread(Lidar_ctrl_interface_thread::kRingSize);
    // Exactly the first 900 000 bytes come back, in order, with nothing from the refused datagram.
    ASSERT_EQ(m_ctrl.read_ctrl_data(unread.data()), 900000);
    unread.resize(900000);
    EXPECT_EQ(unread, Concat({datagrams[0], datagrams[1], datagrams[2]}));
}

TEST(V1CtrlInterface, FreePortProbeAndCommandChannelSearchOnTheirOwn)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    // Only the port right above 50001 is taken: the probe passes over 50001 (its P + 1 is
    // taken) and 50002 (taken itself); the command channel still binds 50001.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, 50002, QAbstractSocket::DontShareAddress));
    Lidar_ctrl_interface_thread ctrl;
    ctrl.set_host_address(QStringLiteral("127.0.0.1"));
    // The probe needs P and P + 1 both free: 50001 fails because 50002 is held, 50002 is held
    // itself, and 50003 passes.
    EXPECT_EQ(ctrl.find_free_port(), 50003);

    auto status = std::make_shared<V1WorkerStatus>();
    ctrl.create_control_udp_socket(status);
    EXPECT_EQ(status->wait(0), 1);
    EXPECT_EQ(ctrl.host_control_port(), 50001);
    EXPECT_TRUE(ctrl.is_channel_open());
    QUdpSocket log;
    // The open channel also holds port 55002, so a second bind there fails.
    EXPECT_FALSE(log.bind(QHostAddress::LocalHost, 55002, QAbstractSocket::DontShareAddress));

    const unsigned char frame[] = {0x55};
    ctrl.set_device_address(kDevice, 65000, 0);
    EXPECT_EQ(ctrl.write_ctrl_data_to_interface(frame, 1), 1);
    auto closed = std::make_shared<V1WorkerStatus>();
    ctrl.delete_control_udp_socket(closed);
    EXPECT_EQ(closed->wait(0), 1);
    // After deletion the same one-byte write sends nothing and returns 0.
    EXPECT_EQ(ctrl.write_ctrl_data_to_interface(frame, 1), 0);
}

}  // namespace
