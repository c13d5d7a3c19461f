#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QMetaObject>

#include "core/ByteBuffer.h"
#include "core/ExtrinsicTransform.h"
#include "core/byte_io.h"
#include "devices/LidarProxy.h"
#include "points/FramePacketRecorder.h"
#include "points/LidarColorCoding.h"
#include "pointcloud/PointComputerTaskStd.h"
#include "points/point_decoding.h"
#include "points/point_packet.h"
#include "point_stream.h"

namespace {

// Seconds per memcpy of the stream, best of several runs.
double MemcpySeconds(const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> out(stream.size());
    double best = 1e9;
    for (int run = 0; run < 50; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            std::memcpy(out.data(), stream.data(), stream.size());
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / 100);
    }
    benchmark::DoNotOptimize(out.data());
    return best;
}

size_t ReturnsIn(const std::vector<uint8_t>& stream, uint8_t type)
{
    return stream.size() / PointPacketLength(type) * PointPacketReturnCount(type);
}

// Points and bytes per second, and "x_memcpy": the time one iteration takes over the time a
// memcpy of the same bytes takes, measured in the same run.
void Report(benchmark::State& state, const std::vector<uint8_t>& stream, size_t points,
            std::chrono::steady_clock::duration took)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    const double perIteration =
        std::chrono::duration<double>(took).count() / static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = perIteration / MemcpySeconds(stream);
}

// One pull's worth of packets decoded with the transform and the colour, as the worker does.
// Arguments: data type, colour mode.
void BM_DecodePackets(benchmark::State& state)
{
    const auto type = static_cast<uint8_t>(state.range(0));
    const std::vector<uint8_t> stream = bench::MakeStream(type, 64);
    ExtrinsicTransform transform;
    transform.Set({1.5f, -2.0f, 30.0f, 0.5f, 1.0f, 2.0f});
    LidarColorCoding coding;
    coding.SetColorMode(static_cast<ColorCodingMode>(state.range(1)));
    PointDecodeSettings settings;
    settings.transform = &transform;
    settings.colors = coding.LoadSettings();
    settings.tagFilter = 0x1;
    std::vector<PclPointDetail> records;
    DisplayCloud cloud;
    std::vector<int32_t> indices;
    ColorRgb colour;
    const PointDecodeTarget target{&records, &cloud, &indices};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        records.clear();
        cloud.clear();
        indices.clear();
        WalkPointStream(stream.data(), stream.size(), [&](const uint8_t* packet, size_t length) {
            DecodePointPacket(packet, length, settings, colour, target);
        });
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(cloud.data());
    }
    Report(state, stream, ReturnsIn(stream, type), std::chrono::steady_clock::now() - start);
}

// Serves the same pull again and again, as a sensor's stack would.
class ReplayProxy : public LidarProxy {
public:
    explicit ReplayProxy(std::vector<uint8_t> pull) : LidarProxy("bench"), m_pull(std::move(pull))
    {
    }
    int MsgUpdateRawDataHandle() override
    {
        std::memcpy(RawDataBuffer(), m_pull.data(), m_pull.size());
        return StoreRawDataCount(static_cast<int32_t>(m_pull.size()));
    }

private:
    std::vector<uint8_t> m_pull;
};

// Takes the raw records of every frame, as the recorder does, and drops them.
class DroppingRecorder : public FramePacketRecorder {
public:
    void ClearFramePackets() override {}
    void AppendFramePackets(ByteBuffer* packets) override { packets->Clear(); }
    void SaveFrame() override {}
    void SetDeviceInfoList(const std::vector<VrkDeviceInfo>&) override {}
    void FinishRecording() override {}
    void SetLastFramePoints(const std::vector<PclPointDetail>&) override {}
};

void Pull(PointComputerTaskStd& worker)
{
    QMetaObject::invokeMethod(&worker, "UpdatePointsTimeoutHandle", Qt::DirectConnection);
}

// The worker's whole pull of one sensor at 240,000 points/s (25 type 2 packets per 10 ms):
// copy through the proxy, walk, raw records, decode, merge; a frame cut every fifth pull.
void BM_WorkerPull(benchmark::State& state)
{
    const std::vector<uint8_t> stream = bench::MakeStream(2, 25);
    ReplayProxy proxy(stream);
    PointComputerTaskStd worker(&proxy);
    worker.SetExtrinsic({1.5f, -2.0f, 30.0f, 0.5f, 1.0f, 2.0f});
    DroppingRecorder recorder;
    int pulls = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Pull(worker);
        if (++pulls % 5 == 0) {
            worker.AdvanceFrame(&recorder);
        }
    }
    Report(state, stream, ReturnsIn(stream, 2), std::chrono::steady_clock::now() - start);
}

double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

// One worker after a minute of 240,000 points/s (6000 pulls of 2400 type 2 points, a frame cut
// every 5 pulls, recording), run faster than real time. Reports the process's resident memory
// after the minute and what it grew by from before the worker was made. Run first, so that
// other benchmarks' freed memory does not count.
void BM_WorkerMinuteResidentMemory(benchmark::State& state)
{
    const std::vector<uint8_t> stream = bench::MakeStream(2, 25);
    for (auto _ : state) {
        const double before = ResidentMiB();
        ReplayProxy proxy(stream);
        auto worker = std::make_unique<PointComputerTaskStd>(&proxy);
        DroppingRecorder recorder;
        for (int pull = 1; pull <= 6000; ++pull) {
            Pull(*worker);
            if (pull % 5 == 0) {
                worker->AdvanceFrame(&recorder);
            }
        }
        const double after = ResidentMiB();
        state.counters["rss_MiB"] = after;
        state.counters["rss_growth_MiB"] = after - before;
    }
}

}  // namespace

BENCHMARK(BM_WorkerMinuteResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePackets)
    ->ArgNames({"type", "mode"})
    ->Args({0, 4})
    ->Args({1, 4})
    ->Args({2, 4})
    ->Args({3, 4})
    ->Args({4, 4})
    ->Args({5, 4})
    ->Args({7, 4})
    ->Args({8, 4})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({2, 3})
    ->Args({2, 6});
BENCHMARK(BM_WorkerPull);
BENCHMARK_MAIN();
