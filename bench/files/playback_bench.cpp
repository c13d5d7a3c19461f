#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "files/PlayTasker.h"
#include "files/TuvPlayer.h"
#include "files/vrk_format.h"
#include "point_stream.h"
#include "points/point_decoding.h"
#include "process_usage.h"

namespace {

constexpr int kSensors = 9;
constexpr double kPointsPerSecond = 240000.0;
constexpr uint8_t kDataType = 2;
constexpr size_t kScenePackets = 250;
constexpr int kFramesPerSecond = 20;

// A recording of nine sensors at 240,000 points/s each for the data time, written with the
// format's encoder: each 50 ms frame holds every sensor's packets of that time, index byte first.
QString WriteRecording(const QString& path, int seconds, size_t& packets)
{
    std::vector<VrkDeviceInfo> devices(kSensors);
    std::vector<std::vector<uint8_t>> scenes;
    for (int i = 0; i < kSensors; ++i) {
        std::snprintf(devices[i].lidarCode, sizeof(devices[i].lidarCode), "BENCH%05d", i);
        devices[i].deviceIndex = static_cast<uint8_t>(i);
        devices[i].deviceType = 1;
        scenes.push_back(bench::MakeStream(kDataType, kScenePackets, static_cast<uint32_t>(i)));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    const std::vector<uint8_t> header = EncodeVrkFileHeader(devices, kVrkFrameDurationMs);
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<qint64>(header.size()));
    const size_t length = PointPacketLength(kDataType);
    const double perFrame = kPointsPerSecond / PointPacketReturnCount(kDataType) / kFramesPerSecond;
    packets = 0;
    std::vector<uint8_t> frame;
    for (int f = 0; f < seconds * kFramesPerSecond; ++f) {
        const size_t from = static_cast<size_t>(f * perFrame);
        const size_t to = static_cast<size_t>((f + 1) * perFrame);
        frame.assign(kVrkFrameHeaderSize, 0);
        for (int s = 0; s < kSensors; ++s) {
            for (size_t p = from; p < to; ++p) {
                frame.push_back(static_cast<uint8_t>(s));
                const uint8_t* packet = scenes[s].data() + (p % kScenePackets) * length;
                frame.insert(frame.end(), packet, packet + length);
                ++packets;
            }
        }
        VrkFrameHeader h;
        h.currentOffset = file.pos();
        h.nextOffset = h.currentOffset + static_cast<int64_t>(frame.size());
        h.frameIndex = f;
        EncodeVrkFrameHeader(h, frame.data());
        file.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    }
    return path;
}

void RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    while (!done() &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs)) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// CPU seconds one thread takes to decode the same packets as the live workers do, colour and
// tag filter included, without threads, rings or frames.
double DecodeSeconds(int seconds)
{
    const double perSecond = kPointsPerSecond / PointPacketReturnCount(kDataType);
    const size_t packets = static_cast<size_t>(perSecond * seconds * kSensors);
    const std::vector<uint8_t> scene = bench::MakeStream(kDataType, kScenePackets);
    const size_t length = PointPacketLength(kDataType);
    PointDecodeSettings settings;
    settings.colors.mode = 4;
    std::vector<PclPointDetail> records;
    DisplayCloud cloud;
    std::vector<int32_t> indices;
    records.reserve(100000);
    cloud.reserve(100000);
    indices.reserve(100000);
    ColorRgb colour;
    const double before = bench::ProcessCpuSeconds();
    for (size_t p = 0; p < packets; ++p) {
        if (records.size() > 90000) {
            records.clear();
            cloud.clear();
            indices.clear();
        }
        DecodePointPacket(scene.data() + (p % kScenePackets) * length, length, settings, colour,
                          {&records, &cloud, &indices});
    }
    benchmark::DoNotOptimize(records.data());
    return bench::ProcessCpuSeconds() - before;
}

// A recording of nine sensors at 240,000 points/s (10 s of data; QUEND_PLAYBACK_BENCH_SECONDS
// overrides it) played from its first frame to its end at 4x speed with a window of two frames,
// taking every announced frame as the view would, without drawing.
//
// Reports the frames per second reached (the timer asks for 83), frames played and ticks
// dropped while a frame was in flight, CPU seconds per second of data, resident memory at its
// peak, and "x_decode": the playback's CPU time over what one thread needs to decode the same
// packets as the live workers do.
void BM_PlaybackNineSensorsAtFourTimes(benchmark::State& state)
{
    const char* env = std::getenv("QUEND_PLAYBACK_BENCH_SECONDS");
    const int seconds = env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : 10;
    QTemporaryDir dir;
    size_t packets = 0;
    const QString path =
        WriteRecording(dir.filePath(QStringLiteral("bench.vrk")), seconds, packets);
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    for (auto _ : state) {
        TuvPlayer player;
        player.CheckFileVersion(path);
        player.OpenFile(path);
        player.SetIntegralFrameCount(2);
        bool ready = false;
        QObject::connect(&player, &TuvPlayer::MsgInitFilePercent,
                         [&ready](int percent) { ready = ready || percent > 100; });
        player.InitFile();
        RunEventLoopUntil([&] { return ready; }, 60000);
        player.SetPlaySpeed(4.0f);
        player.SeekToFrame(0, false);
        RunEventLoopUntil([&] { return !player.IsRecomputing(); }, 60000);

        size_t played = 0;
        size_t shownPoints = 0;
        bool finished = false;
        QObject::connect(&player, &TuvPlayer::MsgUpdatePointFrame, [&] {
            ++played;
            FrameCloud cloud;
            int slot = -1;
            if (player.TakeFrameCloud(cloud, slot) == 1) {
                shownPoints += cloud->size();
                player.ReleaseFrameCloud(slot);
            }
        });
        QObject::connect(&player, &TuvPlayer::MsgPlayFinished, [&finished] { finished = true; });
        const double cpuBefore = bench::ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        player.Play();
        RunEventLoopUntil([&] { return finished; }, seconds * 1000 * 4);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = bench::ProcessCpuSeconds() - cpuBefore;
        player.Pause();

        state.counters["frames_played"] = static_cast<double>(played);
        state.counters["fps"] = played / wall;
        state.counters["ticks_dropped"] =
            static_cast<double>(player.GetTasker()->GetDroppedTickCount());
        state.counters["records_dropped"] =
            static_cast<double>(player.GetTasker()->GetDroppedRecordCount());
        state.counters["points_shown_per_frame"] =
            played > 0 ? static_cast<double>(shownPoints) / played : 0.0;
        state.counters["data_s"] = seconds;
        state.counters["cpu_s_per_data_s"] = cpu / seconds;
        state.counters["rss_peak_MiB"] = bench::StatusMiB("VmHWM:");
        state.counters["x_decode"] = cpu / DecodeSeconds(seconds);
        state.counters["packets"] = static_cast<double>(packets);
    }
}

}  // namespace

BENCHMARK(BM_PlaybackNineSensorsAtFourTimes)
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
