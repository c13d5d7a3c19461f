#include "protocols/v1/LidarAPI_impl.h"

#include <gtest/gtest.h>

#include <vector>

#include <QMetaObject>

#include "NetworkIsolation.h"

// The engine's tick, driven one timeout at a time: the engine is used from the test thread and
// its tick timer is never started.
namespace {

struct Ack {
    int type;
    int status;
    int len;
};

class V1EngineTickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        QObject::connect(&m_impl, &LidarAPI_impl::msg_API_ack,
                         [this](int type, int status, unsigned char*, int len) {
                             m_acks.push_back({type, status, len});
                         });
    }

    void Store(uint16_t seq, uint8_t wait, int32_t status, int32_t ack_id, uint32_t ticks)
    {
        LidarApiMessage msg;
        msg.seq_num = seq;
        msg.msg_class = kV1ClassGeneral;
        msg.cmd_id = ack_id;
        msg.wait_flag = wait;
        msg.status = status;
        msg.ack_id = ack_id;
        m_impl.insert_message(msg, ticks);
    }

    void Tick()
    {
        ASSERT_TRUE(
            QMetaObject::invokeMethod(&m_impl, "lidar_tick_timeout_handle", Qt::DirectConnection));
    }

    LidarAPI_impl m_impl;
    std::vector<Ack> m_acks;
};

TEST_F(V1EngineTickTest, AMessageStoredForTwoTicksFailsAtTheThird)
{
    Store(1, 1, 0, 9, 2);  // a waiting caller's, pending
    Store(2, 0, 0, 9, 2);  // nobody waits: the time-out is signalled
    Store(3, 1, 1, 9, 2);  // settled, its caller has not taken it yet
    Store(4, 0, 1, 9, 2);  // settled without a waiting caller
    Store(5, 0, 2, 8, 2);  // in progress without a waiting caller
    Tick();
    Tick();
    EXPECT_EQ(m_impl.message_status(1), 0);
    EXPECT_EQ(m_impl.message_status(2), 0);
    EXPECT_TRUE(m_acks.empty());

    Tick();
    EXPECT_EQ(m_impl.message_status(1), -1);
    EXPECT_EQ(m_impl.message_status(3), 1);
    EXPECT_EQ(m_impl.message_status(5), 2);
    LidarApiMessage gone;
    EXPECT_FALSE(m_impl.read_message(2, gone));
    EXPECT_FALSE(m_impl.read_message(4, gone));
    ASSERT_EQ(m_acks.size(), 1u);
    EXPECT_EQ(m_acks[0].type, 9);
    EXPECT_EQ(m_acks[0].status, 0);
    EXPECT_EQ(m_acks[0].len, -1);

    Tick();
    EXPECT_EQ(m_acks.size(), 1u);
}

TEST_F(V1EngineTickTest, WaitsEndWhenSettledGoneOrTimedOut)
{
    Store(1, 1, 0, 9, 2);
    EXPECT_EQ(m_impl.wait_message_status(1, 30), 0);  // nothing settles it in 30 ms
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(m_impl.wait_message_status(1, 30), -1);
    m_impl.erase_message(1);
    EXPECT_EQ(m_impl.wait_message_status(1, -1), -1);
    // Without any tick an unbounded wait still ends.
    Store(2, 1, 0, 9, 2);
    EXPECT_EQ(m_impl.wait_message_status(2, -1), 0);
}

}  // namespace
