// One SDK link receiving points from the device simulator over loopback, its ring drained
// every 10 ms as the point consumers do. Must run in a private network namespace
// (scripts/bench runs it inside scripts/isolated).
#include "protocols/sdk/SdkLidar.h"
#include "protocols/sdk/SdkPclThread.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "DevSim.h"

namespace {

// Received packets are derived by dividing the bytes read by this size, so it must match the data
// type set below.
constexpr size_t kPacketSize = 1318;  // data type 0
// With this the packets/s argument becomes a points rate: 2000 packets/s asks the simulator for
// 200,000 points/s.
constexpr int kPointsPerPacket = 100;
constexpr auto kDrainPeriod = std::chrono::milliseconds(10);
// Only this span is reported as the iteration's time; setup and the tail drain are left out
// through manual timing.
constexpr auto kRunTime = std::chrono::seconds(3);

void SetCounters(benchmark::State& state, double seconds, double sent, double received,
                 const SdkPointCounters& counters, double skipped)
{
    state.SetIterationTime(seconds);
    state.counters["sent/s"] = sent / seconds;
    state.counters["received/s"] = received / seconds;
    // Sent 30,000 and received 29,700 gives 1 %.
    state.counters["loss_%"] = sent > 0 ? 100.0 * (sent - received) / sent : 0.0;
    state.counters["ring_full"] = static_cast<double>(counters.ringFull);
    // Packets the simulator could not send in time: not offered, so not counted as lost.
    state.counters["sim_skipped"] = skipped;
}

// Argument: packets per second the simulated sensor streams.
void BM_SdkLinkPointStream(benchmark::State& state)
{
    if (!devsim::DevSim::NetworkIsIsolated()) {
        state.SkipWithError("run inside scripts/isolated: the simulator needs its own namespace");
        return;
    }
    const int packetsPerSecond = static_cast<int>(state.range(0));
    for (auto _ : state) {
        devsim::DevSim sim;
        devsim::DeviceConfig config = devsim::MakeSensorConfig(1, 2);
        config.dataType = 0;
        // The simulator is configured in points per second, so the packet rate is converted back.
        config.pointsPerSecond = packetsPerSecond * kPointsPerPacket;
        devsim::SimDevice* device = sim.Add(config);
        if (device == nullptr) {
            state.SkipWithError(sim.LastError().toStdString().c_str());
            return;
        }
        auto link = std::make_unique<SdkLidar>();
        if (link->Handshake(config.address.toIPv4Address(), config.commandPort,
                            QHostAddress(QHostAddress::LocalHost).toIPv4Address(), 0, true) != 1) {
            state.SkipWithError("handshake failed");
            return;
        }
        link->SetPointDataEnabled(true);
        // Sized to the link's ring, so one read can take all it holds.
        std::vector<uint8_t> buffer(SdkPclThread::kRingSize);
        uint64_t bytes = 0;
        int maxRead = 0;
        double maxGapMs = 0;
        auto last = std::chrono::steady_clock::now();
        auto drain = [&] {
            const auto now = std::chrono::steady_clock::now();
            // The largest gap between drains shows how late the sleeps woke, which leaves packets
            // longer in the ring.
            maxGapMs =
                std::max(maxGapMs, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            const int n = link->ReadPointData(buffer.data(), static_cast<int>(buffer.size()));
            if (n > 0) {
                bytes += static_cast<uint64_t>(n);
                maxRead = std::max(maxRead, n);
            }
        };

        // Counters before the stream are subtracted, so only this run's packets count.
        const devsim::DeviceStatus before = device->Status();
        link->SetSampling(true, false);
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        while (std::chrono::steady_clock::now() - start < kRunTime) {
            next += kDrainPeriod;
            // Waking on an absolute schedule keeps one late wake-up from delaying all later
            // drains.
            std::this_thread::sleep_until(next);
            drain();
        }
        link->SetSampling(false, true);
        // Stop time is taken before the tail drain, so the rates divide by streaming time only,
        // while sent and received both include the tail.
        const auto stop = std::chrono::steady_clock::now();
        // What was in flight when the stop went out.
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(kDrainPeriod);
            // Twenty periods, 200 ms, give the packets still in flight time to arrive.
            drain();
        }
        const devsim::DeviceStatus after = device->Status();
        const double seconds = std::chrono::duration<double>(stop - start).count();
        // Integer division drops any partial packet's bytes.
        SetCounters(state, seconds, static_cast<double>(after.packetsSent - before.packetsSent),
                    static_cast<double>(bytes / kPacketSize), link->PointCounters(),
                    static_cast<double>(after.packetsSkipped - before.packetsSkipped));
        state.counters["max_gap_ms"] = maxGapMs;
        state.counters["max_read_kb"] = maxRead / 1024.0;
        link.reset();
    }
}

// Baseline: copying the same packets once, as the ring does for every packet it stores.
void BM_MemcpyPackets(benchmark::State& state)
{
    // Content does not matter; only the copy of one packet's size is timed.
    std::vector<uint8_t> in(kPacketSize, 0x5A);
    std::vector<uint8_t> out(kPacketSize);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["packets/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_MemcpyPackets);
// Packet rates from 2000 to 150,000 per second; the top one asks for 15,000,000 points/s.
BENCHMARK(BM_SdkLinkPointStream)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(75000)
    ->Arg(100000)
    ->Arg(150000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Sockets and worker threads want an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
