/*
 * Times packing an SDK frame and a v1 frame and parsing each back, beside a plain memcpy of a
 * frame-sized buffer as the floor. Each benchmark reports frames per second and the bytes a frame
 * spans, so the three can be compared at equal payload sizes.
 */
#include "protocols/sdk/SdkFrameCodec.h"
#include "protocols/v1/Lidar_protocol.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Payload(size_t n)
{
    // Bytes follow i * 131 + 7 truncated to eight bits, so the payload is not constant; index 2
    // gives 6.
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(i * 131u + 7u);
    }
    return v;
}

void CountFrames(benchmark::State& state, size_t frameBytes)
{
    // kIsRate divides the iteration count by the elapsed time, giving frames per second.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}

// Baseline: copying a frame's bytes once, the least any pack or parse must do.
void BM_MemcpyFrame(benchmark::State& state)
{
    const auto in = Payload(static_cast<size_t>(state.range(0)) + 13);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    CountFrames(state, in.size());
}

// One SDK frame packed and extracted again, as a command goes out and its reply comes in.
void BM_SdkPackParse(benchmark::State& state)
{
    // The parse output is bounded to 1500 bytes, above the largest payload registered.
    const auto payload = Payload(static_cast<size_t>(state.range(0)));
    SdkFrameCodec codec;
    std::vector<uint8_t> buffer(2048);
    std::vector<uint8_t> out(1500);
    uint8_t header[kSdkHeaderSize];
    uint16_t seq = 0;
    for (auto _ : state) {
        // The sequence number changes every iteration and wraps at 65535, so the codec packs a
        // fresh header each time.
        codec.SetSeq(seq++);
        // The packed length is what the parse is given, so the parse sees exactly the frame just
        // built.
        int available = codec.PackFrame(payload.data(), static_cast<int>(payload.size()),
                                        buffer.data(), static_cast<int>(buffer.size()));
        benchmark::DoNotOptimize(
            SdkFrameCodec::ParseFrame(buffer.data(), available, header, out.data(), 1500));
    }
    // Bytes counted are the whole frame, payload plus the format's fixed overhead.
    CountFrames(state, payload.size() + kSdkFrameOverhead);
}

void BM_V1PackParse(benchmark::State& state)
{
    const auto payload = Payload(static_cast<size_t>(state.range(0)));
    Lidar_protocol protocol(nullptr);
    std::vector<uint8_t> buffer(Lidar_protocol::kTxBufferSize);
    std::vector<uint8_t> out(kV1MaxPayload);
    V1FrameInfo info;
    uint16_t seq = 0;
    for (auto _ : state) {
        protocol.SetSequenceNumber(seq++);
        int count =
            protocol.PackFrame(buffer.data(), payload.data(), static_cast<int>(payload.size()),
                               0x21, 50, 0, V1FrameType::Command, 13, 5);
        benchmark::DoNotOptimize(
            Lidar_protocol::ParseFrame(buffer.data(), count, out.data(), info));
    }
    // As for the SDK frame, the count is payload plus the v1 overhead, so the bytes/s of the two
    // formats compare directly.
    CountFrames(state, payload.size() + kV1FrameOverhead);
}

}  // namespace

// A short acknowledgement and the largest payload each format carries.
BENCHMARK(BM_MemcpyFrame)->Arg(3)->Arg(1010)->Arg(1387);
BENCHMARK(BM_SdkPackParse)->Arg(3)->Arg(1387);
BENCHMARK(BM_V1PackParse)->Arg(3)->Arg(1010);
BENCHMARK_MAIN();
