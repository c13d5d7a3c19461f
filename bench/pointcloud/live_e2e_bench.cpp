// The live point path end to end over real links: the device simulator's hub streams nine
// sensors over loopback into the hub's SDK link, the hub's distributor splits the stream into
// per-sensor rings, one point worker per sensor decodes its ring, and the frame timer cuts
// frames that a reader takes as the view would, without drawing. Must run in a private network
// namespace (scripts/bench runs it inside scripts/isolated).
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "DevSim.h"
#include "core/ViewerCore.h"
#include "core/ViewerCoreBuilder.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/HubPointDataHandler.h"
#include "devices/HubPointRing.h"
#include "devices/LidarProxyManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "devices/device_types.h"
#include "pointcloud/ComputePclModule.h"
#include "points/point_packet.h"
#include "protocols/sdk/SdkLidar.h"
#include "protocols/sdk/SdkPclThread.h"
#include "idle_recorder.h"
#include "process_usage.h"

namespace {

constexpr int kSensors = 9;
constexpr int kPointsPerSecond = 240000;
constexpr uint8_t kDataType = 2;
constexpr int kWaitMs = 10000;
constexpr int kSettleMs = 2000;

// The device manager finds the host address through the core's adapter list; nothing else of
// the core is needed.
class AdapterOnlyBuilder : public ViewerCoreBuilder {
public:
    NetworkAdapterInfoManager* MakeNetworkAdapterInfoManager() override
    {
        adapters = std::make_unique<NetworkAdapterInfoManager>();
        return adapters.get();
    }
    std::unique_ptr<NetworkAdapterInfoManager> adapters;
};

double ClockSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The namespace's count of UDP datagrams the kernel dropped on a full socket buffer.
double UdpReceiveBufferErrors()
{
    std::ifstream snmp("/proc/net/snmp");
    std::string names;
    std::string values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (names.rfind("Udp:", 0) != 0) {
            continue;
        }
        std::istringstream n(names);
        std::istringstream v(values);
        std::string name;
        std::string value;
        while (n >> name && v >> value) {
            if (name == "RcvbufErrors") {
                return std::stod(value);
            }
        }
    }
    return 0.0;
}

void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The CPU clock of the thread a QObject lives in, so that the simulator's own work can be
// taken out of the process's CPU time.
clockid_t ThreadClockOf(QObject* object)
{
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    QMetaObject::invokeMethod(
        object, [&clock] { pthread_getcpuclockid(pthread_self(), &clock); },
        Qt::BlockingQueuedConnection);
    return clock;
}

// Runs the event loop until the hub's per-sensor rings are empty and two frames were taken
// since (the first holds what was on its way, the second shows it has gone), or kDrainMs went
// by.
void DrainHubRings(DeviceHub* hub, const size_t& taken)
{
    constexpr int kDrainMs = 10000;
    constexpr int kStepMs = 50;
    size_t takenWhenEmpty = 0;
    bool wasEmpty = false;
    for (int waited = 0; waited < kDrainMs; waited += kStepMs) {
        bool empty = true;
        for (int slot = 0; slot < kSensors; ++slot) {
            const std::shared_ptr<HubPointRing> ring = hub->GetPointDataHandler()->GetRing(slot, 0);
            empty = empty && (ring == nullptr || ring->Used() == 0);
        }
        if (!empty) {
            wasEmpty = false;
        } else if (!wasEmpty) {
            wasEmpty = true;
            takenWhenEmpty = taken;
        } else if (taken >= takenWhenEmpty + 2) {
            return;
        }
        RunEventLoop(kStepMs);
    }
}

// Threads that keep every core busy for as long as they live, as other programs on a loaded
// workstation would, and whose CPU time can be taken out of the process's.
class BusyThreads {
public:
    explicit BusyThreads(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                uint64_t spins = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    ++spins;
                }
                m_spins.fetch_add(spins, std::memory_order_relaxed);
            });
            clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
            if (pthread_getcpuclockid(m_threads.back().native_handle(), &clock) == 0) {
                m_clocks.push_back(clock);
            }
        }
    }
    ~BusyThreads() { Stop(); }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

    // CPU seconds the threads used so far; read it before Stop, while their clocks exist.
    double CpuSeconds() const
    {
        double seconds = 0.0;
        for (const clockid_t clock : m_clocks) {
            seconds += ClockSeconds(clock);
        }
        return seconds;
    }
    void Stop()
    {
        m_stop.store(true, std::memory_order_relaxed);
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_spins{0};
    std::vector<std::thread> m_threads;
    std::vector<clockid_t> m_clocks;
};

// One hub with nine sensors (slots 1 to 9) at 240,000 points/s each, data type 2, for the data
// time (30 s; QUEND_LIVE_BENCH_SECONDS overrides it). The program's own device manager finds
// and links the hub, the proxy manager makes its nine sub-lidar proxies, and the live module
// runs with its default window, started kSettleMs after the sensors came up. Then the stream stops,
// the queues drain into frames for up to 10 s while the devices sample on, and the devices and the
// module stop.
//
// Reports the points the simulator sent (its own counters), the points in the frames the
// reader took and their share, the frames taken in the data time (in all and per second), the
// viewer's CPU seconds per second of data time (the simulator's thread left out;
// sim_cpu_s_per_s is its own), and the peak resident memory. Where points went missing, each
// stage's own drop counter: udp_rcvbuf_errors (the kernel's socket buffer), sdk_ring_full (the
// link's point ring), hub_ring_drops (the distributor's per-sensor rings), frame_full_pkts
// (packets dropped on full frames), frames_skipped (frames replaced by a newer one before the
// reader took them) and frames_unpublished (no free ring slot). dropped_points adds them up in
// points, and unaccounted_points is what the sent points leave over beyond the points in frames
// and the dropped ones.
//
// With busy threads above 0 (the contention variant, one per core), that many threads spin
// beside the viewer for the whole run, in the same process and so the same process group, as
// other programs on a loaded workstation would; their CPU time is left out of cpu_s_per_s too.
void BM_LiveE2eNineSensorsBehindAHub(benchmark::State& state, int busyThreads)
{
    if (!devsim::DevSim::NetworkIsIsolated()) {
        state.SkipWithError("run inside scripts/isolated: the simulator needs its own namespace");
        return;
    }
    const char* env = std::getenv("QUEND_LIVE_BENCH_SECONDS");
    const int seconds = env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : 30;
    for (auto _ : state) {
        devsim::DevSim sim;
        std::vector<devsim::SubSensorConfig> subs;
        for (int slot = 1; slot <= kSensors; ++slot) {
            subs.push_back(devsim::MakeSubSensorConfig(1, slot, 1));
        }
        devsim::DeviceConfig config = devsim::MakeHubConfig(DeviceType::kHub, 2, subs);
        config.dataType = kDataType;
        config.pointsPerSecond = kPointsPerSecond;
        config.broadcastIntervalMs = 100;
        devsim::SimDevice* device = sim.Add(config);
        if (device == nullptr) {
            state.SkipWithError(sim.LastError().toStdString().c_str());
            return;
        }
        const clockid_t simClock = ThreadClockOf(device);

        AdapterOnlyBuilder builder;
        auto core = std::make_unique<ViewerCore>(&builder);
        auto devices = std::make_unique<DeviceManager>(300);
        auto proxies = std::make_unique<LidarProxyManager>(devices.get());
        bench::IdleRecorder recorder;
        auto module = std::make_unique<ComputePclModule>(proxies.get(), &recorder);

        const bool found = QTest::qWaitFor(
            [&] {
                QStringList published;
                devices->GetDeviceProber()->GetDeviceCodes(published);
                return published.contains(device->Code());
            },
            kWaitMs);
        int error = -1;
        DeviceHub* hub = nullptr;
        if (found && devices->AddDevice(device->Code(), error) == 1) {
            hub = devices->GetHub(device->Code());
        }
        if (hub == nullptr ||
            !QTest::qWaitFor([&] { return proxies->GetCodes().size() == kSensors; }, kWaitMs)) {
            state.SkipWithError("the hub or its nine sensors did not come up");
            return;
        }

        // An operator connects, then starts: the sensors' one-time preparations (the frame
        // room above all) are not part of the data time.
        RunEventLoop(kSettleMs);

        size_t taken = 0;
        size_t framePoints = 0;
        QObject reader;
        QObject::connect(module.get(), &ComputePclModule::MsgUpdatePointFrame, &reader, [&] {
            FrameCloud cloud;
            int index = -1;
            if (module->TakeFrameCloud(cloud, index) == 1) {
                ++taken;
                framePoints += cloud->size();
                module->ReleaseFrameCloud(index);
            }
        });

        BusyThreads busy(busyThreads);
        const double udpErrorsBefore = UdpReceiveBufferErrors();
        const double cpuBefore = bench::ProcessCpuSeconds();
        const double simCpuBefore = ClockSeconds(simClock);
        module->StartSampling();
        const auto start = std::chrono::steady_clock::now();
        QStringList failed;
        if (devices->SetSampling(true, failed) != 1) {
            state.SkipWithError("the hub refused to start sampling");
            module->StopSampling();
            return;
        }
        RunEventLoop(seconds * 1000);
        // The stream all but stops (the simulator's lowest rate) while the devices sample on,
        // so that what the bounded queues still hold reaches frames or a drop counter before
        // the count; the contention, if any, goes on meanwhile.
        device->SetPointsPerSecond(1);
        const size_t framesInDataTime = taken;
        const double dataSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double simCpu = ClockSeconds(simClock) - simCpuBefore;
        const double busyCpu = busy.CpuSeconds();
        const double cpu = bench::ProcessCpuSeconds() - cpuBefore - simCpu - busyCpu;
        DrainHubRings(hub, taken);
        devices->SetSampling(false, failed);
        RunEventLoop(300);
        module->StopSampling();
        RunEventLoop(100);
        busy.Stop();

        const devsim::DeviceStatus sent = device->Status();
        state.SetIterationTime(dataSeconds);
        state.counters["points_sent"] = static_cast<double>(sent.pointsSent);
        state.counters["points_in_frames"] = static_cast<double>(framePoints);
        state.counters["reached_%"] =
            sent.pointsSent > 0 ? 100.0 * static_cast<double>(framePoints) / sent.pointsSent : 0.0;
        state.counters["frames"] = static_cast<double>(framesInDataTime);
        state.counters["frames_per_s"] = static_cast<double>(framesInDataTime) / dataSeconds;
        state.counters["cpu_s_per_s"] = cpu / dataSeconds;
        state.counters["sim_cpu_s_per_s"] = simCpu / dataSeconds;
        state.counters["peak_rss_MiB"] = bench::StatusMiB("VmHWM:");
        state.counters["sim_skipped_pkts"] = static_cast<double>(sent.packetsSkipped);
        state.counters["udp_rcvbuf_errors"] = UdpReceiveBufferErrors() - udpErrorsBefore;
        state.counters["sdk_ring_full"] =
            static_cast<double>(hub->GetSdkLidar()->PointCounters().ringFull);
        state.counters["hub_ring_drops"] =
            static_cast<double>(hub->GetPointDataHandler()->DroppedPackets());
        const LiveDropCounts live = module->DropCounts();
        state.counters["frame_full_pkts"] = static_cast<double>(live.packetsOnFullFrames);
        state.counters["frames_skipped"] = static_cast<double>(live.framesSkipped);
        state.counters["frames_unpublished"] = static_cast<double>(live.framesUnpublished);
        const double droppedPackets =
            state.counters["udp_rcvbuf_errors"] + state.counters["sdk_ring_full"] +
            state.counters["hub_ring_drops"] + state.counters["frame_full_pkts"];
        const double droppedPoints =
            droppedPackets * static_cast<double>(PointPacketReturnCount(kDataType)) +
            static_cast<double>(live.pointsInDroppedFrames);
        state.counters["dropped_points"] = droppedPoints;
        state.counters["unaccounted_points"] =
            static_cast<double>(sent.pointsSent) - static_cast<double>(framePoints) - droppedPoints;

        module.reset();
        QStringList codes;
        devices->GetDeviceCodes(codes);
        for (const QString& code : codes) {
            devices->RemoveDevice(code, error);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        proxies.reset();
        devices.reset();
        core.reset();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Named after the program, so that scripts/bench bench_live_e2e selects it.
    benchmark::RegisterBenchmark("bench_live_e2e/NineSensorsBehindAHub",
                                 BM_LiveE2eNineSensorsBehindAHub, 0)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseManualTime();
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    benchmark::RegisterBenchmark("bench_live_e2e/NineSensorsBehindAHubUnderContention",
                                 BM_LiveE2eNineSensorsBehindAHub, cores > 0 ? cores : 1)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
