#pragma once

#include <cstdint>
#include <vector>

// The records one SDK link passes between its facade, its engine and its command transport.

// One command in flight, kept in the engine's table under its sequence number.
struct SdkCommandRecord {
    // Set when the caller waits and reads the reply from the record; clear when the reply goes
    // out through MsgCmdAck.
    bool wait = false;
    uint8_t cmdSet = 0;
    uint8_t cmdId = 0;
    uint16_t seq = 0;
    // The request data (at most kSdkMaxRequestData bytes); after an acknowledgement a caller
    // waits for, the acknowledgement payload: set, id, return code, data.
    std::vector<uint8_t> data;
    // The tick count after which the record expires.
    uint64_t deadline = 0;
    // 0 pending, 1 done, -1 failed.
    int status = 0;
};

// One frame taken from a datagram of the device (or of a device answering a multicast
// request). For first-generation loader frames the type is 0, set and id come from the frame
// header and the payload starts after the command id; for SDK frames the payload starts with
// the command set and id.
struct SdkReceivedFrame {
    uint16_t seq = 0;
    uint8_t type = 0;
    int cmdSet = 0;
    int cmdId = 0;
    std::vector<uint8_t> payload;
};

// The clock of one link. The defaults are the device's timing; tests shorten them.
struct SdkLinkTiming {
    int tickMs = 100;
    int heartbeatMs = 1000;
    // A record expires at the first tick after this many ticks.
    int commandTicks = 3;
    int handshakeTicks = 1;
    // Added to a caller's wait beyond the record's expiry, so that a wait ends even when the
    // engine cannot run its tick.
    int safetyMarginMs = 1000;
    // Bound of the engine's waits for its transports (binding, a send, closing).
    int transportWaitMs = 5000;
    // The engine tick of the same device's first-generation link (0: that engine's own).
    int v1TickMs = 0;
};
