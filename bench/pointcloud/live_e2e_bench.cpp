// The live point path end to end over real links: the device simulator's hub streams nine
// sensors over loopback into the hub's SDK link, the hub's distributor splits the stream into
// per-sensor rings, one point worker per sensor decodes its ring, and the frame timer cuts
// frames that a reader takes as the view would, without drawing. Must run in a private network
// namespace (scripts/bench runs it inside scripts/isolated).
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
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
#include "devices/LidarProxyManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "devices/device_types.h"
#include "pointcloud/ComputePclModule.h"
#include "protocols/sdk/SdkLidar.h"
#include "protocols/sdk/SdkPclThread.h"
#include "idle_recorder.h"
#include "process_usage.h"

namespace {

constexpr int kSensors = 9;
constexpr int kPointsPerSecond = 240000;
constexpr int kDataType = 2;
constexpr int kWaitMs = 10000;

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

// One hub with nine sensors (slots 1 to 9) at 240,000 points/s each, data type 2, for the data
// time (30 s; QUEND_LIVE_BENCH_SECONDS overrides it). The program's own device manager finds
// and links the hub, the proxy manager makes its nine sub-lidar proxies, and the live module
// runs with its default window. The devices then stop sampling, and the module samples on for
// a moment, so the last points are cut into frames too.
//
// Reports the points the simulator sent (its own counters), the points in the frames the
// reader took and their share, the frames taken, the viewer's CPU seconds per second of data
// (the simulator's thread left out; sim_cpu_s_per_s is its own), and the peak resident memory.
// Where points went missing: udp_rcvbuf_errors (the kernel's socket buffer), sdk_ring_full
// (the link's point ring), hub_ring_drops (the distributor's per-sensor rings) and
// frames_skipped (announced but not taken).
void BM_LiveE2eNineSensorsBehindAHub(benchmark::State& state)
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

        size_t taken = 0;
        size_t announced = 0;
        size_t framePoints = 0;
        QObject reader;
        QObject::connect(module.get(), &ComputePclModule::MsgUpdatePointFrame, &reader, [&] {
            ++announced;
            FrameCloud cloud;
            int index = -1;
            if (module->TakeFrameCloud(cloud, index) == 1) {
                ++taken;
                framePoints += cloud->size();
                module->ReleaseFrameCloud(index);
            }
        });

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
        devices->SetSampling(false, failed);
        const double dataSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        RunEventLoop(300);
        module->StopSampling();
        RunEventLoop(100);
        const double simCpu = ClockSeconds(simClock) - simCpuBefore;
        const double cpu = bench::ProcessCpuSeconds() - cpuBefore - simCpu;

        const devsim::DeviceStatus sent = device->Status();
        state.SetIterationTime(dataSeconds);
        state.counters["points_sent"] = static_cast<double>(sent.pointsSent);
        state.counters["points_in_frames"] = static_cast<double>(framePoints);
        state.counters["reached_%"] =
            sent.pointsSent > 0 ? 100.0 * static_cast<double>(framePoints) / sent.pointsSent : 0.0;
        state.counters["frames"] = static_cast<double>(taken);
        state.counters["frames_skipped"] = static_cast<double>(announced - taken);
        state.counters["cpu_s_per_s"] = cpu / dataSeconds;
        state.counters["sim_cpu_s_per_s"] = simCpu / dataSeconds;
        state.counters["peak_rss_MiB"] = bench::StatusMiB("VmHWM:");
        state.counters["sim_skipped_pkts"] = static_cast<double>(sent.packetsSkipped);
        state.counters["udp_rcvbuf_errors"] = UdpReceiveBufferErrors() - udpErrorsBefore;
        state.counters["sdk_ring_full"] =
            static_cast<double>(hub->GetSdkLidar()->PointCounters().ringFull);
        state.counters["hub_ring_drops"] =
            static_cast<double>(hub->GetPointDataHandler()->DroppedPackets());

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
                                 BM_LiveE2eNineSensorsBehindAHub)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseManualTime();
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
