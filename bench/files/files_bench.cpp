// Recorded and point files at full size, each beside a plain sequential read or write of the
// same number of bytes on the same disk, measured in the same iteration: indexing a 1 GiB
// recording (frame headers only) against reading it whole; converting it to CSV and to LAS
// against reading it and writing the target's size plainly; saving ten million points as CSV
// and as LAS against writing a file of the same size; loading ten million points from CSV
// against reading the file. Peak memory is the process's high-water mark during the operation. The
// "ratio" counter is the operation's time over the baseline's. Files go into a folder beside the
// build's bin/ and are deleted.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "files/ConverterTask.h"
#include "files/CsvSaverImpl.h"
#include "files/LasSaverImpl.h"
#include "files/PointLoaderTaskCsv.h"
#include "files/VrkVer11File.h"
#include "files/csv_loading.h"
#include "files/vrk_format.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kRecordingBytes = uint64_t{1} << 30;
constexpr size_t kPoints = 10'000'000;
constexpr size_t kChunk = size_t{1} << 20;

fs::path WorkDir()
{
    static const fs::path dir = [] {
        const fs::path exe = fs::read_symlink("/proc/self/exe");
        fs::path d = exe.parent_path().parent_path() / ("bench-files-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Writes size bytes of one pattern in 1 MiB pieces, flushed to the file system like the
// writers' own files.
double PlainWrite(const fs::path& path, uint64_t size)
{
    const std::vector<char> chunk(kChunk, 'x');
    const auto t0 = Clock::now();
    FILE* f = std::fopen(path.c_str(), "wb");
    for (uint64_t done = 0; done < size; done += kChunk) {
        std::fwrite(chunk.data(), 1, static_cast<size_t>(std::min<uint64_t>(kChunk, size - done)),
                    f);
    }
    std::fclose(f);
    const auto t1 = Clock::now();
    fs::remove(path);
    return Seconds(t0, t1);
}

double PlainRead(const fs::path& path)
{
    std::vector<char> chunk(kChunk);
    const auto t0 = Clock::now();
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t total = 0;
    for (size_t n; (n = std::fread(chunk.data(), 1, kChunk, f)) > 0;) {
        total += n;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(total);
    return Seconds(t0, Clock::now());
}

// A recording of one sensor: frames of 100 Cartesian packet records (about 50 ms of a
// 240,000-points-per-second sensor) up to 1 GiB.
fs::path Recording()
{
    static const fs::path path = [] {
        const fs::path p = WorkDir() / "recording.vrk";
        VrkDeviceInfo device;
        device.lidarCode[0] = 'A';
        device.deviceType = 1;
        const std::vector<uint8_t> header = EncodeVrkFileHeader({device}, kVrkFrameDurationMs);
        // All zero: records of device 0 and data type 0.
        const std::vector<uint8_t> payload(100 * VrkRecordSize(0), 0);
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(header.data(), 1, header.size(), f);
        int64_t at = static_cast<int64_t>(header.size());
        for (int64_t index = 0; static_cast<uint64_t>(at) < kRecordingBytes; ++index) {
            uint8_t frameHeader[kVrkFrameHeaderSize];
            const int64_t next = at + static_cast<int64_t>(kVrkFrameHeaderSize + payload.size());
            EncodeVrkFrameHeader({at, next, index, 0}, frameHeader);
            std::fwrite(frameHeader, 1, sizeof frameHeader, f);
            std::fwrite(payload.data(), 1, payload.size(), f);
            at = next;
        }
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_IndexRecording(benchmark::State& state)
{
    const fs::path path = Recording();
    double index = 0;
    double baseline = 0;
    double cpu = 0;
    int frames = 0;
    for (auto _ : state) {
        const std::clock_t c0 = std::clock();
        const auto t0 = Clock::now();
        VrkVer11File reader;
        reader.SetFileName(QString::fromStdString(path.string()));
        reader.OpenFile();
        reader.Parse();
        frames = reader.GetFrameCount();
        const double seconds = Seconds(t0, Clock::now());
        cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        state.SetIterationTime(seconds);
        index += seconds;
        baseline += PlainRead(path);
    }
    state.counters["frames"] = frames;
    state.counters["GiB"] = static_cast<double>(fs::file_size(path)) / (1 << 30);
    state.counters["baseline_s"] = baseline / static_cast<double>(state.iterations());
    state.counters["ratio"] = index / baseline;
    // CPU seconds of every thread of the process: on a loaded machine, what the time would
    // approach on an idle one with as many cores as threads.
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

// Made afresh for each save benchmark and freed after it, so that the benchmarks after it
// measure their own peak memory.
std::vector<PclPointDetail> Points()
{
    return [] {
        std::vector<PclPointDetail> v(kPoints);
        for (size_t i = 0; i < kPoints; ++i) {
            PclPointDetail& p = v[i];
            p.version = 5;
            p.slot = static_cast<uint8_t>(i % 9);
            p.error_code = static_cast<uint32_t>(i * 2654435761u);
            p.timestamp_type = static_cast<uint8_t>(i % 5);
            p.data_type = 2;
            p.timestamp[0] = static_cast<uint8_t>(i);
            p.timestamp[5] = static_cast<uint8_t>(i >> 8);
            p.x = static_cast<float>(i % 100000) * 0.00123f - 20.0f;
            p.y = static_cast<float>(i % 7777) * -0.0031f;
            p.z = static_cast<float>(i % 313) * 0.017f;
            p.reflectivity = static_cast<uint8_t>(i);
            p.tag = static_cast<uint8_t>(i % 16);
            p.ori_x = static_cast<int32_t>(p.x * 1000.0f);
            p.ori_y = static_cast<int32_t>(p.y * 1000.0f);
            p.ori_z = static_cast<int32_t>(p.z * 1000.0f);
            p.device_index = static_cast<uint8_t>(i % 3);
        }
        return v;
    }();
}

// Resets the process's memory high-water mark; PeakMiB reads it.
void ResetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

double PeakMiB()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) {
        return 0;
    }
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "VmHWM: %lf", &kib) == 1) {
            break;
        }
    }
    std::fclose(f);
    return kib / 1024.0;
}

template <typename Saver>
void SaveBeside(benchmark::State& state, const char* name)
{
    const std::vector<PclPointDetail> points = Points();
    const fs::path path = WorkDir() / name;
    Saver saver;
    saver.SetFileName(QString::fromStdString(path.string()));
    double save = 0;
    double baseline = 0;
    double cpu = 0;
    double peak = 0;
    double before = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        ResetPeak();
        before = PeakMiB();
        const std::clock_t c0 = std::clock();
        const auto t0 = Clock::now();
        if (saver.Save(points) != 1) {
            state.SkipWithError("save failed");
            break;
        }
        const double seconds = Seconds(t0, Clock::now());
        cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        peak = PeakMiB();
        state.SetIterationTime(seconds);
        save += seconds;
        bytes = fs::file_size(path);
        fs::remove(path);
        baseline += PlainWrite(WorkDir() / "plain", bytes);
    }
    state.counters["points"] = static_cast<double>(points.size());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["Mpoints/s"] =
        static_cast<double>(points.size()) * static_cast<double>(state.iterations()) / save / 1e6;
    // The points handed to the saver are most of this; the rest is what the save adds.
    state.counters["peak_MiB"] = peak;
    state.counters["added_MiB"] = peak - before;
    state.counters["baseline_s"] = baseline / static_cast<double>(state.iterations());
    state.counters["ratio"] = save / baseline;
    // CPU seconds of every thread of the process: on a loaded machine, what the time would
    // approach on an idle one with as many cores as threads.
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

void BM_SaveCsv(benchmark::State& state)
{
    SaveBeside<CsvSaverImpl>(state, "points.csv");
}

void BM_SaveLas(benchmark::State& state)
{
    SaveBeside<LasSaverImpl>(state, "points.las");
}

void ConvertBeside(benchmark::State& state, ConvertType type, const char* name)
{
    const fs::path source = Recording();
    const fs::path target = WorkDir() / name;
    double convert = 0;
    double baseline = 0;
    double cpu = 0;
    double peak = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        ConverterTask task;
        ConvertRequest request;
        request.type = static_cast<int32_t>(type);
        request.sourcePath = QString::fromStdString(source.string());
        request.targetPath = QString::fromStdString(target.string());
        int result = -1;
        QObject::connect(&task, &ConverterTask::MsgConvertError, [&](int code) { result = code; });
        ResetPeak();
        const std::clock_t c0 = std::clock();
        const auto t0 = Clock::now();
        task.MsgStartConvertHandle(request);
        const double seconds = Seconds(t0, Clock::now());
        cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        peak = PeakMiB();
        if (result != 0) {
            state.SkipWithError("conversion failed");
            break;
        }
        state.SetIterationTime(seconds);
        convert += seconds;
        bytes = fs::file_size(target);
        fs::remove(target);
        baseline += PlainRead(source) + PlainWrite(WorkDir() / "plain", bytes);
    }
    const double input = static_cast<double>(fs::file_size(source));
    state.counters["input_MB/s"] = input * static_cast<double>(state.iterations()) / convert / 1e6;
    state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MiB"] = peak;
    state.counters["baseline_s"] = baseline / static_cast<double>(state.iterations());
    state.counters["ratio"] = convert / baseline;
    // CPU seconds of every thread of the process: on a loaded machine, what the time would
    // approach on an idle one with as many cores as threads.
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

void BM_ConvertToCsv(benchmark::State& state)
{
    ConvertBeside(state, ConvertType::Csv, "converted.csv");
}

void BM_ConvertToLas(benchmark::State& state)
{
    ConvertBeside(state, ConvertType::Las, "converted.las");
}

void BM_LoadCsv(benchmark::State& state)
{
    // Short rows, so ten million of them stay below the loader's 500 MiB limit.
    const fs::path path = WorkDir() / "load.csv";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("header\r\n", f);
        for (size_t i = 0; i < kPoints; ++i) {
            std::fprintf(f, "5,1,2,0,1F,1,2,9,%.2f,-2.5,0.7,%u,3,0,0,0,0,0,0\r\n",
                         static_cast<double>(i % 1000) * 0.01, static_cast<unsigned>(i % 256));
        }
        std::fclose(f);
    }
    double load = 0;
    double baseline = 0;
    double cpu = 0;
    double peak = 0;
    for (auto _ : state) {
        PointLoaderTaskCsv task;
        int report = 0;
        QObject::connect(&task, &PointLoaderTask::MsgLoadPercent, [&](int p) { report = p; });
        ResetPeak();
        const std::clock_t c0 = std::clock();
        const auto t0 = Clock::now();
        task.MsgLoadFileHandle(QString::fromStdString(path.string()));
        const double seconds = Seconds(t0, Clock::now());
        cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        peak = PeakMiB();
        if (report != 100 || task.RecordCount() != kPoints) {
            state.SkipWithError("load failed");
            break;
        }
        state.SetIterationTime(seconds);
        load += seconds;
        baseline += PlainRead(path);
    }
    fs::remove(path);
    state.counters["points/s"] =
        static_cast<double>(kPoints) * static_cast<double>(state.iterations()) / load;
    state.counters["peak_MiB"] = peak;
    // The loaded records and display points themselves.
    const double own =
        static_cast<double>(kPoints * (sizeof(PclPointDetail) + sizeof(CsvPoint))) / (1 << 20);
    state.counters["own_MiB"] = own;
    state.counters["peak_over_own"] = peak / own;
    state.counters["baseline_s"] = baseline / static_cast<double>(state.iterations());
    state.counters["ratio"] = load / baseline;
    // CPU seconds of every thread of the process: on a loaded machine, what the time would
    // approach on an idle one with as many cores as threads.
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

BENCHMARK(BM_IndexRecording)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCsv)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLas)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToCsv)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToLas)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCsv)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(WorkDir(), ignored);
    return 0;
}
