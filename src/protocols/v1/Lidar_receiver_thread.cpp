/*
 * Reads what the control interface has received and turns it into frames for the engine. Control
 * frames become heartbeat signals, or replies in a bounded queue drained by get_package. Log
 * frames add their payloads to a bounded byte buffer drained by read_log_data. Point data is only
 * relayed: read_pcl_data and reset_pcl_data go to the point-data interface's ring. The reply queue
 * and log buffer each have a mutex, because the engine reads them from another thread.
 */
#include "protocols/v1/Lidar_receiver_thread.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include <QDebug>

#include "protocols/v1/Lidar_ctrl_interface_thread.h"
#include "protocols/v1/Lidar_log_stream.h"
#include "protocols/v1/Lidar_pcl_interface_thread.h"
#include "protocols/v1/Lidar_protocol.h"

// The read buffer is as large as the control interface's ring, and both parsers share one payload
// buffer sized for the larger of the two frame kinds.
Lidar_receiver_thread::Lidar_receiver_thread()
    : QObject(nullptr),
      m_readBuffer(Lidar_ctrl_interface_thread::kRingSize),
      m_payload(std::max(kV1MaxPayload, kV1LogMaxPayload))
{
    m_logBuffer.reserve(kLogBufferSize);
}

Lidar_receiver_thread::~Lidar_receiver_thread()
{
    if (m_droppedReplies > 0) {
        qDebug() << "V1 receiver: replies dropped for a full queue:" << m_droppedReplies;
    }
}

void Lidar_receiver_thread::set_interfaces(Lidar_protocol* protocol,
                                           Lidar_ctrl_interface_thread* ctrl,
                                           Lidar_pcl_interface_thread* pcl)
{
    m_protocol = protocol;
    m_ctrl = ctrl;
    m_pcl = pcl;
}

void Lidar_receiver_thread::set_log_stream(Lidar_log_stream* stream)
{
    // The log stream serves as the ostream's stream buffer. Replacing it destroys the previous
    // ostream, so the codec is re-pointed right after. Calling this before set_interfaces leaves
    // the codec without the stream.
    m_codecLog = stream != nullptr ? std::make_unique<std::ostream>(stream) : nullptr;
    // Only this thread's log parser writes to the codec's stream.
    if (m_protocol != nullptr) {
        m_protocol->SetLogStream(m_codecLog.get());
    }
}

void Lidar_receiver_thread::data_handing_handle()
{
    if (m_ctrl == nullptr) {
        return;
    }
    int count = m_ctrl->read_ctrl_data(m_readBuffer.data());
    while (count > 0) {
        const int before = count;
        V1FrameInfo info;
        const int length =
            Lidar_protocol::ParseFrame(m_readBuffer.data(), count, m_payload.data(), info);
        if (length == 0) {
            // A frame whose end has not arrived ends the pass; a datagram is never split, so
            // its bytes are dropped with the read buffer.
            if (count == before) {
                // count did not change, so a partial frame is left; a change with length 0 means a
                // frame with an empty payload or discarded bytes.
                break;
            }
            continue;
        }
        if (info.ret_code == kV1ReturnDropped) {
            continue;
        }
        if (info.cmd_id == static_cast<uint16_t>(V1CommandId::Heartbeat)) {
            emit msg_heart_beat();
            continue;
        }
        V1AckRecord record;
        record.cmd_set = info.cmd_set;
        record.cmd_id = info.cmd_id;
        record.ret_code = info.ret_code;
        // The first payload byte is the return code, so the record's data is the rest: a 10-byte
        // payload gives 9 data bytes.
        record.data_len = length - 1;
        record.seq_num = info.seq_num;
        std::memcpy(record.data, m_payload.data() + 1, static_cast<size_t>(record.data_len));
        {
            QMutexLocker locker(&m_queueMutex);
            if (m_queue.size() >= kMaxQueuedReplies) {
                ++m_droppedReplies;
                // The continue leaves the lock scope, and a dropped reply raises no signal.
                continue;
            }
            m_queue.push_back(record);
        }
        emit msg_get_package();
    }
}

void Lidar_receiver_thread::log_data_handing_handle()
{
    if (m_ctrl == nullptr || m_protocol == nullptr) {
        return;
    }
    int count = m_ctrl->read_log_data(m_readBuffer.data());
    bool holds = false;
    {
        QMutexLocker locker(&m_logMutex);
        while (count > 0) {
            uint16_t tag = 0;
            const int length =
                m_protocol->ParseLogFrame(m_readBuffer.data(), count, m_payload.data(), tag);
            // A length of 0 either cleared count, which ends the loop, or consumed an
            // empty-payload frame.
            if (length <= 0) {
                continue;
            }
            if (m_logBuffer.size() + static_cast<size_t>(length) > kLogBufferSize) {
                // The frame that would overflow, and the rest of this read, are lost, since the
                // read buffer is refilled on the next call.
                break;
            }
            m_logBuffer.insert(m_logBuffer.end(), m_payload.begin(), m_payload.begin() + length);
        }
        holds = !m_logBuffer.empty();
    }
    if (holds) {
        emit msg_need_get_log();
    }
}

void Lidar_receiver_thread::msg_pcl_thread_handle()
{
    emit msg_need_get_data();
}

int Lidar_receiver_thread::get_package(V1AckRecord& record)
{
    QMutexLocker locker(&m_queueMutex);
    if (m_queue.empty()) {
        return -1;
    }
    record = m_queue.front();
    m_queue.pop_front();
    return 1;
}

void Lidar_receiver_thread::reset_pcl_data()
{
    if (m_pcl != nullptr) {
        m_pcl->reset_ring();
    }
}

int Lidar_receiver_thread::read_log_data(uint8_t* dest, int capacity)
{
    QMutexLocker locker(&m_logMutex);
    // A negative capacity counts as 0, and bytes are taken from the front in arrival order.
    const size_t count = std::min(m_logBuffer.size(), static_cast<size_t>(std::max(capacity, 0)));
    std::memcpy(dest, m_logBuffer.data(), count);
    m_logBuffer.erase(m_logBuffer.begin(), m_logBuffer.begin() + static_cast<long>(count));
    return static_cast<int>(count);
}

int Lidar_receiver_thread::read_pcl_data(uint8_t* dest, int capacity)
{
    if (m_pcl == nullptr || capacity < 0) {
        return 0;
    }
    // Passes on the ring's -1 when capacity is smaller than the unread bytes.
    return m_pcl->read_ring(dest, static_cast<uint32_t>(capacity));
}

uint64_t Lidar_receiver_thread::dropped_replies() const
{
    // Locked because the count is raised under the queue mutex in another thread.
    QMutexLocker locker(&m_queueMutex);
    return m_droppedReplies;
}
