/*
 * Tracks stack-held records of requests that await an answer. SendAndWait registers a record and
 * sends, then runs a local event loop bounded by a single-shot timer. Settle, reached while that
 * loop runs, marks the oldest matching record and quits its loop. SendAndWait then unregisters the
 * record and reports the result.
 */
#include "ReplyWaiter.h"

#include <algorithm>

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

bool ReplyWaiter::SendAndWait(uint8_t cmdSet, uint8_t cmdId, const std::function<int(int&)>& send,
                              QByteArray* data)
{
    PendingReply pending;
    pending.cmdSet = cmdSet;
    pending.cmdId = cmdId;
    // The record is registered before sending, so an answer settled while send runs is already
    // recorded and the wait below is skipped.
    m_pending.push_back(&pending);
    if (send(pending.seq) < 0) {
        Remove(&pending);
        return false;
    }
    if (!pending.answered) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        pending.loop = &loop;
        limit.start(m_limitMs);
        loop.exec();
        pending.loop = nullptr;
        if (!pending.answered) {
            qDebug() << "no reply to" << m_what << cmdSet << cmdId << "within" << m_limitMs << "ms";
        }
    }
    // The record lives in this stack frame, so it must leave m_pending before the method returns.
    Remove(&pending);
    if (data != nullptr) {
        *data = pending.data;
    }
    return pending.answered && pending.accepted;
}

void ReplyWaiter::Settle(uint8_t cmdSet, uint8_t cmdId, int seq, bool accepted, const uint8_t* data,
                         int size)
{
    for (PendingReply* pending : m_pending) {
        // m_pending is in start order, so the first record that matches is the oldest unanswered
        // wait.
        if (pending->answered || pending->cmdSet != cmdSet || pending->cmdId != cmdId) {
            continue;
        }
        // With both sequence numbers known an answer settles only its own request.
        if (seq >= 0 && pending->seq >= 0 && seq != pending->seq) {
            continue;
        }
        pending->answered = true;
        pending->accepted = accepted;
        if (data != nullptr && size > 0) {
            pending->data = QByteArray(reinterpret_cast<const char*>(data), size);
        }
        if (pending->loop != nullptr) {
            pending->loop->quit();
        }
        return;
    }
}

void ReplyWaiter::Remove(PendingReply* pending)
{
    m_pending.erase(std::find(m_pending.begin(), m_pending.end(), pending));
}
