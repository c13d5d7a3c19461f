#pragma once

// A live point module fed with simulated frames: one fake sensor whose pulls the test fills with
// point packets of type 0 (100 points of x, y, z in millimetres and a reflectivity), and frame
// cuts made by the test rather than by the 50 ms clock, so every frame holds exactly the points
// given for it. The view sees each frame as it sees a live one: through the module's ring and
// its MsgUpdatePointFrame.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

#include "FakeLidarProxy.h"
#include "core/byte_io.h"
#include "devices/LidarProxyManager.h"
#include "golden_packets.h"
#include "pointcloud/ComputePclModule.h"

namespace quend::test {

// A point in whole millimetres, as the packet carries it.
struct PointMm {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

// Runs the event loop until done() holds; false when it does not within ten seconds.
inline bool WaitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Type-0 packets of the given points, 100 to a packet, reflectivity 200; the count must be a
// multiple of 100.
inline std::vector<uint8_t> Type0Packets(const std::vector<PointMm>& points)
{
    constexpr size_t kPointsPerPacket = 100;
    constexpr size_t kPointSize = 13;  // x, y, z (signed 32-bit each), reflectivity
    std::vector<uint8_t> bytes;
    for (size_t first = 0; first + kPointsPerPacket <= points.size(); first += kPointsPerPacket) {
        std::vector<uint8_t> body(kPointsPerPacket * kPointSize);
        for (size_t i = 0; i < kPointsPerPacket; ++i) {
            uint8_t* p = body.data() + i * kPointSize;
            const PointMm& point = points[first + i];
            WriteLe32(p, static_cast<uint32_t>(point.x));
            WriteLe32(p + 4, static_cast<uint32_t>(point.y));
            WriteLe32(p + 8, static_cast<uint32_t>(point.z));
            p[12] = 200;
        }
        const std::vector<uint8_t> packet = golden::Packet(0, body, 1318);
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    return bytes;
}

class SimulatedLive {
public:
    // Sensors "1PQX0001", "2PQX0002", ...; only the first is fed.
    explicit SimulatedLive(int sensors = 1)
    {
        for (int i = 1; i <= sensors; ++i) {
            auto proxy = std::make_unique<FakeLidarProxy>(QStringLiteral("%1PQX000%1").arg(i));
            m_sensors.push_back(proxy.get());
            m_proxies.InsertProxy(std::move(proxy));
        }
        m_proxy = m_sensors.front();
        m_module = std::make_unique<ComputePclModule>(&m_proxies, nullptr);
        // The frame clock never cuts: the sampling state it listens to does not reach it.
        QObject::disconnect(m_module.get(), &ComputePclModule::MsgSetSampleStatus, nullptr,
                            nullptr);
        emit m_proxies.MsgLidarProxyChanged();
        m_module->StartSampling();
    }
    ~SimulatedLive()
    {
        Stop();
        m_module.reset();
    }
    SimulatedLive(const SimulatedLive&) = delete;
    SimulatedLive& operator=(const SimulatedLive&) = delete;

    ComputePclModule& Module() { return *m_module; }

    // The sensor's next pull delivers points; once they are decoded the frame is closed, and
    // announced when announce is set (an unannounced frame is one the view never took).
    bool ShowFrame(const std::vector<PointMm>& points, bool announce = true)
    {
        m_proxy->Queue(Type0Packets(points));
        if (!WaitUntil([&] { return m_proxy->Pending() == 0; })) {
            return false;
        }
        // The pull after the one that took the bytes starts only once they are decoded.
        const int pulls = m_proxy->Pulls();
        if (!WaitUntil([&] { return m_proxy->Pulls() > pulls; })) {
            return false;
        }
        m_module->CutFrame();
        if (announce) {
            emit m_module->MsgUpdatePointFrame();
        }
        return true;
    }

    // Stops sampling and waits until the sensors see no more pulls.
    void Stop()
    {
        if (m_stopped) {
            return;
        }
        m_stopped = true;
        m_module->StopSampling();
        int pulls = -1;
        WaitUntil([&] {
            int now = 0;
            for (FakeLidarProxy* proxy : m_sensors) {
                now += proxy->Pulls();
            }
            const bool quiet = now == pulls;
            pulls = now;
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 30) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            return quiet;
        });
    }

private:
    LidarProxyManager m_proxies;
    std::vector<FakeLidarProxy*> m_sensors;
    FakeLidarProxy* m_proxy = nullptr;
    std::unique_ptr<ComputePclModule> m_module;
    bool m_stopped = false;
};

// count points of a frame on a 1 m grid, ten to a row, the first at (x0, y0) metres, all at
// z = 0; the points listed in apart are moved to (apartX - k, apartY) metres, k their place in
// apart, away from the grid.
inline std::vector<PointMm> GridFrame(int count, int x0, int y0, std::vector<int> apart = {},
                                      int apartX = -20, int apartY = -20)
{
    std::vector<PointMm> points;
    for (int i = 0; i < count; ++i) {
        points.push_back({(x0 + i % 10) * 1000, (y0 + i / 10) * 1000, 0});
    }
    for (size_t k = 0; k < apart.size(); ++k) {
        points[static_cast<size_t>(apart[k])] = {(apartX - static_cast<int>(k)) * 1000,
                                                 apartY * 1000, 0};
    }
    return points;
}

}  // namespace quend::test
