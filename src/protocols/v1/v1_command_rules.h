#pragma once

#include <cstdint>
#include <vector>

#include "protocols/v1/v1_message.h"

class Lidar_protocol;

// The per-command half of the V1 engine: what each message sends, which acknowledgement settles
// it, and what that acknowledgement does to it. Plain functions over a message copy; the engine
// calls them under its table lock and carries out the effects they report.

// Ticks a progress reply to an erase adds to the tick counter for the new deadline.
constexpr uint32_t kV1ProgressTicks = 5;

enum class V1CommandStep : uint8_t {
    Sent,     // the frame went out (160 is then already settled)
    Failed,   // the sender refused or the frame was not written whole: status -1
    NotSent,  // nothing to send; the message waits for its deadline
    Engine,   // connect, disconnect, heartbeat interval, search, serial: the engine's own
};

// Sets the codec's sequence number to the message's and sends its frame. Records the
// acknowledgement id, the time-out status, a longer deadline where the command asks for one,
// and the command set and id of the acknowledgement that settles it (link_cmd_set for device
// commands, 0 for general ones).
V1CommandStep dispatch_v1_command(LidarApiMessage& msg, Lidar_protocol& codec,
                                  uint8_t link_cmd_set);

// True when ack is the reply msg waits for: same command set and id as the frame it sent (the
// handshake reply 36 for a connect).
bool v1_ack_settles(const LidarApiMessage& msg, const V1AckRecord& ack);

// What an acknowledgement asks of the engine besides the change to its message.
struct V1AckEffect {
    bool signal = false;  // emit msg_API_ack with the four values below
    int32_t ack_type = 0;
    int32_t status = 0;
    std::vector<uint8_t> bytes;  // empty: no buffer
    int32_t len = 0;
    bool start_heartbeat = false;
    bool reset_pcl_ring = false;
    int8_t pcl_receive = -1;  // -1 unchanged, else the point worker's receive flag
    int8_t log_receive = -1;  // -1 unchanged, else the control worker's log flag
    bool log_read_status = false;
    // A failure without a waiting caller that has just been signalled: the message is removed
    // at once, so the tick does not report the same failure a second time as a time-out.
    bool remove = false;
};

// Applies ack (already matched with v1_ack_settles) to msg: its status, deadline and reply
// bytes. A reply too short for a field the rule reads is a failure.
V1AckEffect apply_v1_ack(LidarApiMessage& msg, const V1AckRecord& ack, uint32_t tick_counter);
