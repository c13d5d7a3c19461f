#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <vector>

#include <QMutex>
#include <QObject>

#include "protocols/v1/v1_message.h"

class Lidar_ctrl_interface_thread;
class Lidar_log_stream;
class Lidar_pcl_interface_thread;
class Lidar_protocol;

// Cuts the bytes of a V1 link's control ring into frames, queues each reply (with its bytes
// copied out of the frame) for the engine, signals heartbeat replies, and keeps the payloads
// of the log channel. Lives in its own worker thread; get_package, reset_pcl_data and the
// buffer reads are called from the engine's and the caller's threads. The codec and the
// interfaces are the engine's and not owned.
class Lidar_receiver_thread : public QObject {
    Q_OBJECT
public:
    static constexpr size_t kMaxQueuedReplies = 1024;
    static constexpr size_t kLogBufferSize = 1u << 20;

    Lidar_receiver_thread();
    ~Lidar_receiver_thread() override;

    void set_interfaces(Lidar_protocol* protocol, Lidar_ctrl_interface_thread* ctrl,
                        Lidar_pcl_interface_thread* pcl);
    // Log lines of the codec's log parser go to stream; set before the thread runs.
    void set_log_stream(Lidar_log_stream* stream);

    // The oldest queued reply, removed from the queue: 1, or -1 when the queue is empty.
    int get_package(V1AckRecord& record);
    void reset_pcl_data();
    // The kept log payloads, at most capacity bytes, removed from the buffer; the count.
    int read_log_data(uint8_t* dest, int capacity);
    int read_pcl_data(uint8_t* dest, int capacity);

    uint64_t dropped_replies() const;

public slots:
    void data_handing_handle();
    void log_data_handing_handle();
    void msg_pcl_thread_handle();

signals:
    void msg_get_package();
    void msg_heart_beat();
    void msg_need_get_log();
    void msg_need_get_data();

private:
    Lidar_protocol* m_protocol = nullptr;
    Lidar_ctrl_interface_thread* m_ctrl = nullptr;
    Lidar_pcl_interface_thread* m_pcl = nullptr;
    std::unique_ptr<std::ostream> m_codecLog;

    mutable QMutex m_queueMutex;  // guards m_queue, m_droppedReplies
    std::deque<V1AckRecord> m_queue;
    uint64_t m_droppedReplies = 0;

    QMutex m_logMutex;  // guards m_logBuffer
    std::vector<uint8_t> m_logBuffer;

    std::vector<uint8_t> m_readBuffer;
    std::vector<uint8_t> m_payload;
};
