#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "devices/LidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "pointcloud/ComputePclModule.h"
#include "idle_recorder.h"
#include "point_stream.h"
#include "process_usage.h"

namespace {

constexpr int kSensors = 9;
constexpr double kPointsPerSecond = 240000.0;
constexpr uint8_t kDataType = 2;
constexpr size_t kScenePackets = 250;  // a tenth of a second, served round and round

// One sensor behind the hub, streaming its scene's packets at a steady rate: each pull copies
// the whole packets due since the stream began. Pulls run in the sensor's worker thread.
class StreamingProxy : public LidarProxy {
public:
    StreamingProxy(const QString& code, uint32_t variant)
        : LidarProxy(code), m_scene(bench::MakeStream(kDataType, kScenePackets, variant))
    {
        SetDeviceType(1);
        SetBehindHub(true);
        m_packetLength = PointPacketLength(kDataType);
        m_packetsPerSecond = kPointsPerSecond / PointPacketReturnCount(kDataType);
    }
    QString GetHubCode() const override { return QStringLiteral("BENCHHUB0000001"); }

    // Streams from now on; Stop ends the stream (pulls then find nothing new).
    void Start()
    {
        m_start = std::chrono::steady_clock::now();
        m_streaming.store(true);
    }
    void Stop() { m_streaming.store(false); }
    size_t PacketsSent() const { return m_sent.load(); }

    int MsgUpdateRawDataHandle() override
    {
        if (RawDataBuffer() == nullptr) {
            return StoreRawDataCount(-1);
        }
        if (!m_streaming.load()) {
            return StoreRawDataCount(0);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const size_t sent = m_sent.load();
        const size_t room = static_cast<size_t>(RawDataCapacity()) / m_packetLength;
        const size_t due = std::min(static_cast<size_t>(seconds * m_packetsPerSecond) - sent, room);
        for (size_t i = 0; i < due; ++i) {
            const size_t from = (sent + i) % kScenePackets;
            std::memcpy(RawDataBuffer() + i * m_packetLength,
                        m_scene.data() + from * m_packetLength, m_packetLength);
        }
        m_sent.store(sent + due);
        return StoreRawDataCount(static_cast<int32_t>(due * m_packetLength));
    }

private:
    std::vector<uint8_t> m_scene;
    size_t m_packetLength = 0;
    double m_packetsPerSecond = 0.0;
    std::chrono::steady_clock::time_point m_start;
    std::atomic<bool> m_streaming{false};
    std::atomic<size_t> m_sent{0};
};

void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Seconds a memcpy of bytes takes, over a buffer of the scene's size copied round and round.
double MemcpySeconds(size_t bytes)
{
    const std::vector<uint8_t> from = bench::MakeStream(kDataType, kScenePackets);
    std::vector<uint8_t> to(from.size());
    const auto start = std::chrono::steady_clock::now();
    for (size_t done = 0; done < bytes; done += from.size()) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(to.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Nine sensors behind one hub at 240,000 points/s each stream into the live module for the
// data time (30 s; QUEND_LIVE_BENCH_SECONDS overrides it): one decoding worker per sensor, the
// frame timer cutting every 50 ms, and a reader in this thread that takes every announced
// frame as the view would, without drawing. The streams then stop and sampling goes on for
// a moment, so the last points are cut into frames too.
//
// Reports points fed and points that reached frames (and their share), frames announced and
// taken, the process's CPU seconds per second of data, the resident memory at the end and at
// its peak, and "x_memcpy": the CPU time over the time a memcpy of the same bytes takes.
void BM_LiveModuleNineSensorsBehindAHub(benchmark::State& state)
{
    const char* env = std::getenv("QUEND_LIVE_BENCH_SECONDS");
    const int seconds = env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : 30;
    for (auto _ : state) {
        LidarProxyManager proxies;
        std::vector<StreamingProxy*> sensors;
        for (int i = 0; i < kSensors; ++i) {
            auto proxy = std::make_unique<StreamingProxy>(
                QStringLiteral("BENCHLIDAR%1").arg(i, 5, 10, QLatin1Char('0')),
                static_cast<uint32_t>(i));
            sensors.push_back(proxy.get());
            proxies.InsertProxy(std::move(proxy));
        }
        bench::IdleRecorder recorder;
        auto module = std::make_unique<ComputePclModule>(&proxies, &recorder);
        emit proxies.MsgLidarProxyChanged();

        size_t announced = 0;
        size_t taken = 0;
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

        const double rssBefore = bench::StatusMiB("VmRSS:");
        const double cpuBefore = bench::ProcessCpuSeconds();
        module->StartSampling();
        RunEventLoop(100);  // the workers' pull timers are running
        const auto streamStart = std::chrono::steady_clock::now();
        for (StreamingProxy* sensor : sensors) {
            sensor->Start();
        }
        RunEventLoop(seconds * 1000);
        for (StreamingProxy* sensor : sensors) {
            sensor->Stop();
        }
        const double dataSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - streamStart).count();
        RunEventLoop(300);
        module->StopSampling();
        RunEventLoop(100);
        const double cpu = bench::ProcessCpuSeconds() - cpuBefore;

        size_t fedPoints = 0;
        size_t fedBytes = 0;
        for (StreamingProxy* sensor : sensors) {
            fedPoints += sensor->PacketsSent() * PointPacketReturnCount(kDataType);
            fedBytes += sensor->PacketsSent() * PointPacketLength(kDataType);
        }
        state.counters["points_fed"] = static_cast<double>(fedPoints);
        state.counters["points_in_frames"] = static_cast<double>(framePoints);
        state.counters["reached_pct"] =
            fedPoints > 0 ? 100.0 * static_cast<double>(framePoints) / fedPoints : 0.0;
        state.counters["frames_announced"] = static_cast<double>(announced);
        state.counters["frames_taken"] = static_cast<double>(taken);
        state.counters["data_s"] = dataSeconds;
        state.counters["cpu_s_per_data_s"] = cpu / dataSeconds;
        state.counters["rss_start_MiB"] = rssBefore;
        state.counters["rss_end_MiB"] = bench::StatusMiB("VmRSS:");
        state.counters["rss_peak_MiB"] = bench::StatusMiB("VmHWM:");
        state.counters["x_memcpy"] = cpu / MemcpySeconds(fedBytes);
        module.reset();
    }
}

}  // namespace

BENCHMARK(BM_LiveModuleNineSensorsBehindAHub)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
