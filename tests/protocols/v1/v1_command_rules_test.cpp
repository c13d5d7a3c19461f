/*
 * Checks the version 1 command rules in two halves. dispatch_v1_command turns a message into a
 * single frame written through the codec, or marks it failed, leaves it to the engine, or leaves
 * it unsent. When it sends, it records the set and id the reply must carry and the message's
 * deadline. v1_ack_settles matches replies to messages by that set and id. apply_v1_ack then
 * updates the message's status, kept reply and deadline, and returns a signal plus side effects
 * such as ring resets and receive switches. A recording writer captures each frame so it can be
 * split at fixed offsets and compared byte by byte. Each test is driven by a table of cases traced
 * by name.
 */
#include "protocols/v1/v1_command_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/byte_io.h"
#include "protocols/v1/Lidar_ctrl_writer.h"
#include "protocols/v1/Lidar_protocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

class RecordingWriter : public Lidar_ctrl_writer {
public:
    // Copies every frame and reports the whole length as written, so dispatch always sees a
    // successful send.
    int write_ctrl_data_to_interface(const unsigned char* data, int len) override
    {
        frames.emplace_back(data, data + len);
        return len;
    }
    std::vector<Bytes> frames;
};

std::unique_ptr<LidarApiMessage> Message(int32_t msg_class, V1CommandId id, uint8_t wait = 0)
{
    auto msg = std::make_unique<LidarApiMessage>();
    // Sequence 77 must reappear in the sent frame's header, and Ack uses the same value by
    // default.
    msg->seq_num = 77;
    msg->msg_class = msg_class;
    msg->cmd_id = V1Id(id);
    msg->wait_flag = wait;
    // Created at tick 100, so 102 is the deadline expected when a command sets no allowance; erase
    // cases expect 100 + 30 = 130.
    msg->created_tick = 100;
    msg->deadline_tick = 102;
    return msg;
}

// Frames are read by their fixed offsets: set at 9, id at 10, payload from 11 to the CRC.
struct Frame {
    uint8_t set;
    uint8_t id;
    uint16_t seq;
    Bytes payload;
};

Frame Split(const Bytes& frame)
{
    // The sequence is read little-endian from offset 6, and the payload stops before the last two
    // bytes.
    return {frame[9], frame[10], ReadLe16(frame.data() + 6),
            Bytes(frame.begin() + 11, frame.end() - 2)};
}

TEST(V1CommandDispatch, SendsEachCommandsFrameAndExpectsItsReply)
{
    // Each case gives the message setup, the expected step, the sent frame's set and payload, and
    // the ack id and deadline left on the message.
    struct Case {
        const char* why;
        int32_t msg_class;
        V1CommandId id;
        std::function<void(LidarApiMessage&)> fill;
        V1CommandStep step;
        uint8_t set;  // of the frame sent
        Bytes payload;
        int32_t ack_id;
        uint32_t deadline;
    };
    // Distinct ascending bytes show that the digest is copied in order.
    const uint8_t digest[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    const Case cases[] = {
        {"enter upgrade: device byte, second byte 32, value from 33",
         kV1ClassGeneral,
         V1CommandId::RequestEnterUpgrade,
         [](LidarApiMessage& m) {
             // Message offsets differ from frame offsets: byte 0 is sent first, byte 32 second,
             // then the 32-bit value from 33 and three zero bytes.
             m.payload[0] = 1;
             m.payload[32] = 0x22;
             // 0x04030201 written little-endian appears in the frame as 01 02 03 04.
             WriteLe32(m.payload + 33, 0x04030201);
         },
         V1CommandStep::Sent,
         0,
         {0x01,                    // device byte
          0x22,                    // second byte
          0x01, 0x02, 0x03, 0x04,  // value
          0x00, 0x00, 0x00},       // zero bytes
         7,
         102},
        {"erase: image size at 12, deadline from the allowance at 28",
         kV1ClassGeneral,
         V1CommandId::StartFirmwareFlash,
         [](LidarApiMessage& m) {
             m.payload[0] = 1;
             // 0x00012345 appears after the device byte as 45 23 01 00.
             WriteLe32(m.payload + 12, 0x00012345);
             // An allowance of 30 ticks moves the deadline from 102 to 100 + 30 = 130.
             WriteLe32(m.payload + 28, 30);
         },
         V1CommandStep::Sent,
         0,
         {0x01,                                             // device byte
          0x45, 0x23, 0x01, 0x00,                           // image size
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // zero bytes
         8,
         130},
        {"chunk: the copied data with its length and packet index",
         kV1ClassGeneral,
         V1CommandId::FirmwareData,
         [](LidarApiMessage& m) {
             m.payload[0] = 1;
             // The frame reverses these two fields: the index 0x0102 comes first, widened to four
             // bytes as 02 01 00 00, then the length 03 00, then the data.
             WriteLe16(m.payload + 24, 3);
             WriteLe16(m.payload + 26, 0x0102);
             const uint8_t data[] = {0xAA, 0xBB, 0xCC};
             std::memcpy(m.data, data, 3);
             m.data_len = 3;
         },
         V1CommandStep::Sent,
         0,
         {0x01,                    // device byte
          0x02, 0x01, 0x00, 0x00,  // packet index
          0x03, 0x00,              // length
          0xAA, 0xBB, 0xCC},       // data
         9,
         102},
        {"chunk whose length passes the copied bytes is refused",
         kV1ClassGeneral,
         V1CommandId::FirmwareData,
         [](LidarApiMessage& m) {
             // A length of 4 against 3 copied bytes makes dispatch fail with nothing written.
             WriteLe16(m.payload + 24, 4);
             m.data_len = 3;
         },
         V1CommandStep::Failed,
         0,
         {},
         9,
         102},
        {"MD5: the 16 copied bytes",
         kV1ClassGeneral,
         V1CommandId::FirmwareMd5,
         [&digest](LidarApiMessage& m) {
             m.payload[0] = 1;
             std::memcpy(m.data, digest, 16);
             // Exactly 16 digest bytes follow the device byte.
             m.data_len = 16;
         },
         V1CommandStep::Sent,
         0,
         {0x01,                                            // device byte
          0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,  // digest
          0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
         10,
         102},
        {"reboot: the values 1 and 100",
         kV1ClassGeneral,
         V1CommandId::RebootAfterUpgrade,
         [](LidarApiMessage& m) { m.payload[0] = 1; },
         V1CommandStep::Sent,
         0,
         {0x01,                                             // device byte
          0x01,                                             // first value
          0x64, 0x00, 0x00, 0x00,                           // 100
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // zero bytes
         0,
         102},
        {"general 80 above 32 bytes sends nothing",
         kV1ClassGeneral,
         V1CommandId::General80,
         [](LidarApiMessage& m) { WriteLe16(m.payload + 1, 33); },
         V1CommandStep::Failed,
         0,
         {},
         0,
         102},
        {"sub-sensor enter: flag byte 1, then the request",
         kV1ClassDevice,
         V1CommandId::SubLidarsEnterUpgrade,
         [](LidarApiMessage& m) {
             m.payload[0] = 0x01;
             m.payload[1] = 0x41;
             // Only the two bytes counted by payload_len follow the flag byte 1.
             m.payload_len = 2;
         },
         V1CommandStep::Sent,
         50,
         {0x01,         // flag
          0x01, 0x41},  // request
         192,
         102},
        {"sub-sensor erase: link set, deadline from the allowance",
         kV1ClassDevice,
         V1CommandId::StartSubLidarFirmwareFlash,
         [](LidarApiMessage& m) {
             // No device byte is filled, so the frame starts with 0; the allowance at 28 again
             // gives deadline 130.
             WriteLe32(m.payload + 12, 0x10);
             WriteLe32(m.payload + 28, 30);
         },
         V1CommandStep::Sent,
         50,
         {0x00,                                             // device byte
          0x10, 0x00, 0x00, 0x00,                           // size
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // zero bytes
         193,
         130},
        {"read status: time-out status becomes word 0",
         kV1ClassDevice,
         V1CommandId::ReadStatus,
         [](LidarApiMessage& m) {
             // Word 0 carries the time-out status, 9 here; both words are sent little-endian in
             // order, so word 4 appears as 0D 0C 0B 0A.
             WriteLe32(m.payload, 9);
             WriteLe32(m.payload + 4, 0x0A0B0C0D);
         },
         V1CommandStep::Sent,
         50,
         {0x09, 0x00, 0x00, 0x00,   // word 0
          0x0D, 0x0C, 0x0B, 0x0A},  // word 4
         18,
         102},
        {"work mode other than 0 or 1 is not sent",
         kV1ClassDevice,
         V1CommandId::WorkMode,
         [](LidarApiMessage& m) { m.payload[0] = 2; },
         V1CommandStep::NotSent,
         0,
         {},
         0,
         102},
        {"connect is the engine's",
         kV1ClassDevice,
         V1CommandId::Connect,
         [](LidarApiMessage&) {},
         V1CommandStep::Engine,
         0,
         {},
         0,
         102},
        {"serial class is the engine's",
         kV1ClassSerial,
         static_cast<V1CommandId>(1),
         [](LidarApiMessage&) {},
         V1CommandStep::Engine,
         0,
         {},
         0,
         102},
        {"an id without a case sends nothing",
         kV1ClassGeneral,
         V1CommandId::Command22,
         [](LidarApiMessage&) {},
         V1CommandStep::NotSent,
         0,
         {},
         0,
         102},
    };
    // A fresh writer and codec per case keeps one case's frames out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingWriter writer;
        Lidar_protocol codec(&writer);
        auto msg = Message(c.msg_class, c.id);
        c.fill(*msg);
        // The device-class cases that are sent expect the frame set 50, the same value passed here
        // as the third argument.
        EXPECT_EQ(dispatch_v1_command(*msg, codec, 50), c.step);
        EXPECT_EQ(msg->ack_id, c.ack_id);
        EXPECT_EQ(msg->deadline_tick, c.deadline);
        // A message that was not sent has written nothing and ends with expect_id -1, so no reply
        // can settle it. Only Failed sets status -1; NotSent and Engine leave 0.
        if (c.step != V1CommandStep::Sent) {
            EXPECT_TRUE(writer.frames.empty());
            EXPECT_EQ(msg->status, c.step == V1CommandStep::Failed ? -1 : 0);
            EXPECT_EQ(msg->expect_id, -1);
            continue;
        }
        // A sent message records its reply's set and id and keeps status 0 after sending.
        ASSERT_EQ(writer.frames.size(), 1u);
        const Frame frame = Split(writer.frames[0]);
        EXPECT_EQ(frame.set, c.set);
        EXPECT_EQ(frame.id, static_cast<uint8_t>(c.id));
        EXPECT_EQ(frame.seq, 77);
        EXPECT_EQ(frame.payload, c.payload);
        EXPECT_EQ(msg->expect_set, c.set);
        EXPECT_EQ(msg->expect_id, V1Id(c.id));
        EXPECT_EQ(msg->status, 0);
    }
}

TEST(V1CommandDispatch, CommandSettledBySendingAndTimeOutStatus)
{
    RecordingWriter writer;
    Lidar_protocol codec(&writer);
    auto push = Message(kV1ClassDevice, V1CommandId::StatusPush);
    // StatusPush is complete on sending alone and gets status 1 without any reply.
    EXPECT_EQ(dispatch_v1_command(*push, codec, 50), V1CommandStep::Sent);
    EXPECT_EQ(push->status, 1);

    auto block = Message(kV1ClassDevice, V1CommandId::DataBlock);
    // Word 0, here 5, is copied into timeout_status when the block is sent.
    WriteLe32(block->payload, 5);
    WriteLe32(block->payload + 4, 2);
    block->data_len = 2;
    EXPECT_EQ(dispatch_v1_command(*block, codec, 50), V1CommandStep::Sent);
    EXPECT_EQ(block->timeout_status, 5);

    // With no writer the codec cannot send, so the chunk fails and its status becomes -1.
    Lidar_protocol unwired(nullptr);
    auto chunk = Message(kV1ClassGeneral, V1CommandId::FirmwareData);
    EXPECT_EQ(dispatch_v1_command(*chunk, unwired, 50), V1CommandStep::Failed);
    EXPECT_EQ(chunk->status, -1);
}

// Builds a reply record with data_len taken from the reply size; the default sequence 77 matches
// Message.
V1AckRecord Ack(int32_t set, int32_t id, int32_t code, const Bytes& reply, uint16_t seq = 77)
{
    V1AckRecord ack;
    ack.cmd_set = set;
    ack.cmd_id = id;
    ack.ret_code = code;
    ack.seq_num = seq;
    ack.data_len = static_cast<int32_t>(reply.size());
    std::copy(reply.begin(), reply.end(), ack.data);
    return ack;
}

TEST(V1AckMatching, OnlyTheExpectedSetAndIdSettle)
{
    auto msg = Message(kV1ClassGeneral, V1CommandId::FirmwareData);
    EXPECT_FALSE(v1_ack_settles(*msg, Ack(0, 9, 0, {})));  // nothing was sent yet
    msg->expect_set = 0;
    msg->expect_id = 9;
    // Every ack here carries sequence 77, so only the set and id separate a match from a miss.
    EXPECT_TRUE(v1_ack_settles(*msg, Ack(0, 9, 0, {})));
    EXPECT_FALSE(v1_ack_settles(*msg, Ack(0, 10, 0, {})));  // same sequence number, wrong id
    EXPECT_FALSE(v1_ack_settles(*msg, Ack(50, 9, 0, {})));  // wrong set

    auto connect = Message(kV1ClassDevice, V1CommandId::Connect);
    connect->expect_set = 50;
    connect->expect_id = 36;
    // Connect is settled only by set 50, id 36, the same pair the switch test's connect ack
    // carries.
    EXPECT_TRUE(v1_ack_settles(*connect, Ack(50, 36, 0, {})));
    EXPECT_FALSE(v1_ack_settles(*connect, Ack(50, 3, 0, {})));
}

// The expected signal: ack type, status, bytes and length.
struct Signal {
    int32_t type;
    int32_t status;
    Bytes bytes;
    int32_t len;
};

TEST(V1AckRules, StatusAndSignalPerCommand)
{
    // Each case sets the wait flag and the reply code and bytes. It then gives the status left on
    // the message, whether a signal comes back and with what, and whether the message is removed.
    struct Case {
        const char* why;
        int32_t msg_class;
        V1CommandId id;
        uint8_t wait;
        int32_t code;
        Bytes reply;
        int32_t status;
        bool signal;
        Signal want;
        bool remove;
    };
    const Case cases[] = {
        {"enter accepted",
         kV1ClassGeneral,
         V1CommandId::RequestEnterUpgrade,
         0,
         0,
         {},
         1,
         true,
         {7, 1, {0x00}, 1},
         false},
        {"enter: the device reboots into its loader first",
         kV1ClassGeneral,
         V1CommandId::RequestEnterUpgrade,
         0,
         167,
         {},
         1,
         true,
         {7, 167, {}, 0},
         false},
        {"enter refused: settled without a signal",
         kV1ClassGeneral,
         V1CommandId::RequestEnterUpgrade,
         0,
         2,
         {},
         1,
         false,
         {},
         false},
        {"enter refused, caller waiting: any acknowledgement settles it",
         kV1ClassGeneral,
         V1CommandId::RequestEnterUpgrade,
         1,
         2,
         {},
         1,
         false,
         {},
         false},
        {"enter 167, caller waiting",
         kV1ClassGeneral,
         V1CommandId::RequestEnterUpgrade,
         1,
         167,
         {},
         1,
         false,
         {},
         false},
        {"sub-sensor enter refused: settled without a signal",
         kV1ClassDevice,
         V1CommandId::SubLidarsEnterUpgrade,
         0,
         3,
         {},
         1,
         false,
         {},
         false},
        {"erase done: chunk size in the reply",
         kV1ClassGeneral,
         V1CommandId::StartFirmwareFlash,
         0,
         0,
         {0x00, 0x04},
         1,
         true,
         {8, 1, {0x00, 0x00, 0x04}, 3},
         false},
        {"erase done, caller waiting: the chunk size is the status",
         kV1ClassGeneral,
         V1CommandId::StartFirmwareFlash,
         1,
         0,
         {0x00, 0x04},
         1024,
         false,
         {},
         false},
        {"erase done without room for the chunk size",
         kV1ClassGeneral,
         V1CommandId::StartFirmwareFlash,
         0,
         0,
         {0x00},
         -1,
         true,
         {8, 0, {}, -1},
         true},
        {"erase done with chunk size 0, caller waiting",
         kV1ClassGeneral,
         V1CommandId::StartFirmwareFlash,
         1,
         0,
         {0x00, 0x00},
         -1,
         false,
         {},
         false},
        {"erase with another code waits for its deadline",
         kV1ClassGeneral,
         V1CommandId::StartFirmwareFlash,
         0,
         5,
         {},
         0,
         false,
         {},
         false},
        {"sub-sensor erase done",
         kV1ClassDevice,
         V1CommandId::StartSubLidarFirmwareFlash,
         0,
         0,
         {0x00, 0x02},
         1,
         true,
         {193, 1, {0x00, 0x00, 0x02}, 3},
         false},
        {"chunk accepted",
         kV1ClassGeneral,
         V1CommandId::FirmwareData,
         0,
         0,
         {0x05},
         1,
         true,
         {9, 1, {0x00, 0x05}, 2},
         false},
        {"chunk refused: settled without a signal",
         kV1ClassGeneral,
         V1CommandId::FirmwareData,
         0,
         3,
         {},
         1,
         false,
         {},
         false},
        {"chunk refused, caller waiting: any acknowledgement settles it",
         kV1ClassGeneral,
         V1CommandId::FirmwareData,
         1,
         3,
         {},
         1,
         false,
         {},
         false},
        {"MD5 mismatch: settled without a signal",
         kV1ClassGeneral,
         V1CommandId::FirmwareMd5,
         0,
         2,
         {},
         1,
         false,
         {},
         false},
        {"reboot refused, caller waiting: the device reboots all the same",
         kV1ClassGeneral,
         V1CommandId::RebootAfterUpgrade,
         1,
         4,
         {},
         1,
         false,
         {},
         false},
        {"reboot refused, nobody waiting: signalled as accepted",
         kV1ClassGeneral,
         V1CommandId::RebootAfterUpgrade,
         0,
         4,
         {},
         1,
         true,
         {11, 1, {0x04}, 1},
         false},
        {"reboot accepted",
         kV1ClassGeneral,
         V1CommandId::RebootAfterUpgrade,
         1,
         0,
         {},
         1,
         false,
         {},
         false},
        {"sub-sensor chunk refused",
         kV1ClassDevice,
         V1CommandId::SubLidarFirmwareData,
         0,
         2,
         {},
         -1,
         true,
         {194, 0, {}, -1},
         true},
        {"sub-sensor MD5 matched",
         kV1ClassDevice,
         V1CommandId::SubLidarFirmwareMd5,
         0,
         0,
         {},
         1,
         true,
         {195, 1, {0x00}, 1},
         false},
        {"read status 17 counts as success",
         kV1ClassDevice,
         V1CommandId::ReadStatus,
         0,
         17,
         {0x01, 0x02},
         1,
         true,
         {18, 17, {0x01, 0x02}, 2},
         false},
        {"read status refused signals word 0",
         kV1ClassDevice,
         V1CommandId::ReadStatus,
         0,
         3,
         {},
         -1,
         true,
         {18, 9, {}, -1},
         true},
        {"read status, caller waiting, reply shorter than 8 bytes",
         kV1ClassDevice,
         V1CommandId::ReadStatus,
         1,
         0,
         {1, 2, 3, 4, 5, 6, 7},
         -1,
         false,
         {},
         false},
        {"data block done signals word 0 without bytes",
         kV1ClassDevice,
         V1CommandId::DataBlock,
         0,
         0,
         {},
         1,
         true,
         {19, 9, {}, 0},
         false},
        {"command 21 done: reply from its second byte",
         kV1ClassDevice,
         V1CommandId::Command21,
         0,
         0,
         {0xA1, 0xA2, 0xA3},
         1,
         true,
         {21, 1, {0xA2, 0xA3}, 2},
         false},
        {"command 21 done with an empty reply",
         kV1ClassDevice,
         V1CommandId::Command21,
         1,
         0,
         {},
         -1,
         false,
         {},
         false},
        {"command 39 done: no buffer, length 1",
         kV1ClassDevice,
         V1CommandId::Command39,
         0,
         0,
         {},
         1,
         true,
         {39, 1, {}, 1},
         false},
        {"command 161 done",
         kV1ClassDevice,
         V1CommandId::Command161,
         0,
         0,
         {},
         1,
         true,
         {161, 1, {}, 0},
         false},
        {"command 165 refused carries its code",
         kV1ClassDevice,
         V1CommandId::Command165,
         0,
         9,
         {},
         -1,
         true,
         {165, 9, {}, -1},
         true},
        {"command 172 done signals the reply",
         kV1ClassDevice,
         V1CommandId::Command172,
         0,
         0,
         {0x0C},
         1,
         true,
         {172, 1, {0x0C}, 1},
         false},
        {"general 1 done: reply less its last byte, then words 0 and 4",
         kV1ClassGeneral,
         V1CommandId::General1,
         0,
         0,
         {0xB1, 0xB2, 0xB3},
         1,
         true,
         {1, 1, {0xB1, 0xB2, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 10},
         false},
        {"general 80 refused, no signal",
         kV1ClassGeneral,
         V1CommandId::General80,
         0,
         2,
         {},
         -1,
         false,
         {},
         false},
        {"command 22 done, no signal",
         kV1ClassDevice,
         V1CommandId::Command22,
         0,
         0,
         {},
         1,
         false,
         {},
         false},
        {"a general id without a rule changes nothing",
         kV1ClassGeneral,
         V1CommandId::Command22,
         0,
         0,
         {},
         0,
         false,
         {},
         false},
        {"a device id without a rule changes nothing",
         kV1ClassDevice,
         V1CommandId::General255,
         0,
         0,
         {},
         0,
         false,
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto msg = Message(c.msg_class, c.id, c.wait);
        // Word 0 is 9 in every case, so rules that report word 0, such as read status refused or
        // data block done, expect 9 as the signal status.
        WriteLe32(msg->payload, 9);
        msg->ack_id = V1Id(c.id);
        // Every ack carries set 0 and tick 40. Erase replies read the chunk size little-endian: 00
        // 04 gives 1024, which a waiting caller gets as its status. A caller that is not waiting
        // gets status 1 and a signal whose bytes are the code followed by the reply, 00 00 04.
        const V1AckEffect effect = apply_v1_ack(*msg, Ack(0, V1Id(c.id), c.code, c.reply), 40);
        // Status 1 settles, -1 fails, and 0 leaves the message to its deadline. A refused enter,
        // chunk or MD5 still settles with status 1, but no signal is returned.
        EXPECT_EQ(msg->status, c.status);
        EXPECT_EQ(effect.remove, c.remove);
        // Asserted so the signal fields are compared only when a signal is expected.
        ASSERT_EQ(effect.signal, c.signal);
        if (c.signal) {
            // Reboot refused with nobody waiting signals status 1 with the code 04 as its byte.
            // General 1 signals B1 B2, then 09 00 00 00 and 00 00 00 00, for a length of 10.
            EXPECT_EQ(effect.ack_type, c.want.type);
            EXPECT_EQ(effect.status, c.want.status);
            EXPECT_EQ(effect.bytes, c.want.bytes);
            EXPECT_EQ(effect.len, c.want.len);
        }
    }
}

TEST(V1AckRules, EraseProgressOfAnEraseNobodyWaitsFor)
{
    // The device's own erase: each report moves the deadline on. The erase for the sensors
    // behind a hub: each report keeps the message (status 2) and leaves its deadline, which
    // the tick then no longer applies. A waiting caller keeps its deadline either way: a final
    // reply 2.1 s after the request still counts.
    for (V1CommandId id :
         {V1CommandId::StartFirmwareFlash, V1CommandId::StartSubLidarFirmwareFlash}) {
        for (uint8_t wait : {0, 1}) {
            // Identifies each iteration by the id times ten plus the wait flag.
            SCOPED_TRACE(V1Id(id) * 10 + wait);
            const bool own = id == V1CommandId::StartFirmwareFlash;
            auto msg = Message(own ? kV1ClassGeneral : kV1ClassDevice, id, wait);
            msg->ack_id = V1Id(id);
            msg->deadline_tick = 52;  // stored at tick 22 with 30 ticks
            const V1AckEffect effect =
                apply_v1_ack(*msg, Ack(0, V1Id(id), 253, {0x00, 0x00, 0x2A}), 40);
            // Only the sub-sensor erase with nobody waiting moves to status 2.
            EXPECT_EQ(msg->status, wait == 0 && !own ? 2 : 0);
            // Only the device's own erase with nobody waiting gets a new deadline, 45 from tick
            // 40; the rest keep 52.
            EXPECT_EQ(msg->deadline_tick, wait == 0 && own ? 45u : 52u);
            EXPECT_FALSE(effect.remove);
            EXPECT_EQ(effect.signal, wait == 0);
            if (wait == 0) {
                EXPECT_EQ(effect.ack_type, V1Id(id));
                EXPECT_EQ(effect.status, 2);
                EXPECT_EQ(effect.bytes, (Bytes{0xFD, 0x00, 0x00, 0x2A}));
                EXPECT_EQ(effect.len, 4);
            }
        }
    }
}

TEST(V1AckRules, RepliesKeptForTheWaitingCaller)
{
    struct Case {
        const char* why;
        int32_t msg_class;
        V1CommandId id;
        int32_t code;
        Bytes reply;
        int32_t status;
        Bytes kept;
    };
    // 120 bytes, enough to exceed general 255's cap of 99 kept bytes.
    Bytes long_reply(120, 0x5A);
    const Case cases[] = {
        {"progress query keeps the whole reply",
         kV1ClassDevice,
         V1CommandId::QuerySubLidarUpgradeProgress,
         0,
         {0x00, 0x01, 0x41},
         1,
         {0x00, 0x01, 0x41}},
        {"read status keeps what follows its eighth byte",
         kV1ClassDevice,
         V1CommandId::ReadStatus,
         16,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         1,
         {9, 10}},
        {"general 81 keeps the counted bytes after the count",
         kV1ClassGeneral,
         V1CommandId::General81,
         0,
         {0x03, 0x00, 0xC1, 0xC2, 0xC3, 0xFF},
         1,
         {0xC1, 0xC2, 0xC3}},
        {"general 81 with a count above 16",
         kV1ClassGeneral,
         V1CommandId::General81,
         0,
         {0x11, 0x00},
         -1,
         {}},
        {"general 81 whose count passes the reply",
         kV1ClassGeneral,
         V1CommandId::General81,
         0,
         {0x05, 0x00, 0xC1},
         -1,
         {}},
        {"general 81 without room for the count",
         kV1ClassGeneral,
         V1CommandId::General81,
         0,
         {0x01},
         -1,
         {}},
        {"general 255 keeps at most 99 bytes", kV1ClassGeneral, V1CommandId::General255, 0,
         long_reply, 1, Bytes(99, 0x5A)},
        {"command 38 refused keeps nothing",
         kV1ClassDevice,
         V1CommandId::Command38,
         2,
         {0x01},
         -1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Every case has a caller waiting, since the test checks the reply kept on the message.
        auto msg = Message(c.msg_class, c.id, 1);
        apply_v1_ack(*msg, Ack(0, V1Id(c.id), c.code, c.reply), 40);
        EXPECT_EQ(msg->status, c.status);
        // General 81 reads a little-endian count from its first two bytes: 03 00 keeps C1 C2 C3
        // and drops the trailing FF. 11 00 is 17, above 16; 05 00 exceeds the one byte left; and a
        // one-byte reply cannot hold the count. Each of these gives -1 with nothing kept.
        EXPECT_EQ(Bytes(msg->reply, msg->reply + msg->reply_len), c.kept);
    }
}

TEST(V1AckRules, SwitchesActOnTheRequestedValue)
{
    struct Case {
        const char* why;
        V1CommandId id;
        uint8_t requested;
        int32_t status;
        bool reset;
        int8_t pcl;
        int8_t log;
    };
    // -1 in the pcl and log fields means that flag is left unchanged. Work mode 0 only resets the
    // ring, and the log switch touches only the log flag.
    const Case cases[] = {
        {"points on empties the ring first", V1CommandId::PointDataSwitch, 1, 1, true, 1, -1},
        {"points off", V1CommandId::PointDataSwitch, 0, 1, false, 0, -1},
        {"points with another value", V1CommandId::PointDataSwitch, 2, 0, false, -1, -1},
        {"work mode 0 resets the ring", V1CommandId::WorkMode, 0, 1, true, -1, -1},
        {"work mode 2 does nothing", V1CommandId::WorkMode, 2, 0, false, -1, -1},
        {"log on", V1CommandId::LogSwitch, 1, 1, false, -1, 1},
        {"log off", V1CommandId::LogSwitch, 0, 1, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto msg = Message(kV1ClassDevice, c.id);
        // The ack acts on this requested value, not on anything in the reply.
        msg->payload[0] = c.requested;
        // The return code is not read: a refusal code changes nothing.
        const V1AckEffect effect = apply_v1_ack(*msg, Ack(50, V1Id(c.id), 7, {}), 40);
        EXPECT_EQ(msg->status, c.status);
        EXPECT_EQ(effect.reset_pcl_ring, c.reset);
        EXPECT_EQ(effect.pcl_receive, c.pcl);
        EXPECT_EQ(effect.log_receive, c.log);
        EXPECT_FALSE(effect.signal);
    }

    auto connect = Message(kV1ClassDevice, V1CommandId::Connect);
    // Set 50, id 36 settles the connect with status 1 and asks for the heartbeat to start.
    const V1AckEffect effect = apply_v1_ack(*connect, Ack(50, 36, 0, {}), 40);
    EXPECT_TRUE(effect.start_heartbeat);
    EXPECT_EQ(connect->status, 1);
}

}  // namespace
