#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "points/FramePacketRecorder.h"

// A recorder that keeps what it is handed: every raw record appended (or refuses them all), the
// payload of each saved frame, the device lists, and a log of the calls in order. Safe to call
// from the frame timer's thread while the test thread reads the copies the getters return.
class FakeRecorder : public FramePacketRecorder {
public:
    explicit FakeRecorder(bool takes = true) : m_takes(takes) {}

    void ClearFramePackets() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("clear");
        m_frame.clear();
    }
    void AppendFramePackets(ByteBuffer* packets) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("append");
        if (!m_takes) {
            return;
        }
        m_frame.insert(m_frame.end(), packets->Data(), packets->Data() + packets->GetLength());
        m_bytes.insert(m_bytes.end(), packets->Data(), packets->Data() + packets->GetLength());
        packets->Clear();
    }
    void SaveFrame() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("save");
        m_savedFrames.push_back(m_frame);
    }
    void SetDeviceInfoList(const std::vector<VrkDeviceInfo>& devices) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("devices");
        m_devices = devices;
    }
    void FinishRecording() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("finish");
    }
    void SetLastFramePoints(const std::vector<PclPointDetail>& points) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back("points");
        m_lastPoints = points;
    }

    // Every byte appended since the start or the last ClearBytes.
    std::vector<uint8_t> Bytes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }
    void ClearBytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes.clear();
    }
    std::vector<std::vector<uint8_t>> SavedFrames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_savedFrames;
    }
    std::vector<VrkDeviceInfo> Devices() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_devices;
    }
    std::vector<PclPointDetail> LastPoints() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastPoints;
    }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    const bool m_takes;
    mutable std::mutex m_mutex;  // guards everything below
    std::vector<uint8_t> m_frame;
    std::vector<uint8_t> m_bytes;
    std::vector<std::vector<uint8_t>> m_savedFrames;
    std::vector<VrkDeviceInfo> m_devices;
    std::vector<PclPointDetail> m_lastPoints;
    std::vector<std::string> m_calls;
};
