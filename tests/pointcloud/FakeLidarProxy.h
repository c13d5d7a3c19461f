#pragma once

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "devices/LidarProxy.h"

// A sensor's proxy that serves prepared pulls: each pull takes the next queued chunk, or nothing
// when the queue is empty. Chunks may be queued from another thread than the one that pulls.
class FakeLidarProxy : public LidarProxy {
public:
    explicit FakeLidarProxy(const QString& code = "0TFDFG700601881") : LidarProxy(code) {}

    void Queue(std::vector<uint8_t> bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chunks.push_back(std::move(bytes));
    }
    size_t Pending()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_chunks.size();
    }
    void SetPose(const ExtrinsicPose& pose) { SetExtrinsicPose(pose); }
    void SetType(int32_t type) { SetDeviceType(type); }
    // Puts the sensor behind the hub with that code.
    void SetHub(const QString& hubCode)
    {
        m_hubCode = hubCode;
        SetBehindHub(true);
    }
    QString GetHubCode() const override { return m_hubCode; }
    int Pulls() const { return m_pulls.load(); }

    int MsgUpdateRawDataHandle() override
    {
        ++m_pulls;
        std::vector<uint8_t> chunk;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_chunks.empty()) {
                chunk = std::move(m_chunks.front());
                m_chunks.pop_front();
            }
        }
        if (RawDataBuffer() == nullptr || chunk.size() > static_cast<size_t>(RawDataCapacity())) {
            return StoreRawDataCount(-1);
        }
        if (!chunk.empty()) {
            std::memcpy(RawDataBuffer(), chunk.data(), chunk.size());
        }
        return StoreRawDataCount(static_cast<int32_t>(chunk.size()));
    }

private:
    std::mutex m_mutex;  // guards m_chunks
    std::deque<std::vector<uint8_t>> m_chunks;
    std::atomic<int> m_pulls{0};
    QString m_hubCode;
};
