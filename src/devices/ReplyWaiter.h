#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QByteArray>

class QEventLoop;

// The requests of one device link that wait in a local event loop for the acknowledgement
// answering them. Several such waits can be nested (an event handled inside one wait may
// start another); an acknowledgement settles the oldest unanswered wait for its command,
// and only its own when both sequence numbers are known, so a late answer to an earlier
// request never ends a later one. Every wait also ends after a safety limit should the link
// never report the command.
// GUI thread; a member of the operation handler whose requests it tracks.
class ReplyWaiter {
public:
    // what names the commands in the log line of a wait that ran out.
    ReplyWaiter(const char* what, int limitMs) : m_what(what), m_limitMs(limitMs) {}
    ReplyWaiter(const ReplyWaiter&) = delete;
    ReplyWaiter& operator=(const ReplyWaiter&) = delete;

    void SetLimitMs(int limitMs) { m_limitMs = limitMs; }

    // Sends through send (which returns the link's result and writes the request's sequence
    // number), then waits until the answer to this request arrives, the link reports the
    // request expired, or the safety limit passes. True when it was answered and accepted;
    // data receives the answer's data after the return code.
    bool SendAndWait(uint8_t cmdSet, uint8_t cmdId, const std::function<int(int&)>& send,
                     QByteArray* data = nullptr);
    // Hands one answer (or the link's report that the request expired, as a refusal) to the
    // wait it belongs to; seq is -1 when the link does not tell it.
    void Settle(uint8_t cmdSet, uint8_t cmdId, int seq, bool accepted, const uint8_t* data,
                int size);

private:
    struct PendingReply {
        uint8_t cmdSet = 0;
        uint8_t cmdId = 0;
        int seq = -1;  // the request's sequence number, -1 when unknown
        bool answered = false;
        bool accepted = false;  // the answer was positive and complete enough to use
        QByteArray data;        // the answer's data after the return code
        QEventLoop* loop = nullptr;
    };

    void Remove(PendingReply* pending);

    const char* m_what;
    int m_limitMs;
    std::vector<PendingReply*> m_pending;  // in the order the waits began
};
