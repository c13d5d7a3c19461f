/*
 * Times CRC-16, CRC-32 and a ring-buffer write-then-read against a plain memcpy of the same bytes,
 * each at 1380 and 65536 bytes. Every benchmark builds its input once, outside the timed loop, and
 * reports throughput as bytes processed.
 */
#include "core/ByteRingBuffer.h"
#include "core/crc.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Payload(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        // 131 is odd, so any 256 consecutive bytes take every value once: i = 0, 1, 2 give 7, 138,
        // 13.
        v[i] = static_cast<uint8_t>(i * 131u + 7u);
    }
    return v;
}

// Baseline: copying the same bytes once.
void BM_Memcpy(benchmark::State& state)
{
    const auto in = Payload(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        // Without these two calls the compiler could drop the copy, since nothing reads the output
        // buffer.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Throughput is iterations times the argument, for example 1000 iterations of 1380 bytes give
    // 1,380,000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Crc16(benchmark::State& state)
{
    const auto in = Payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CalcCrc16(in.data(), in.size(), 0x5155));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Crc32(benchmark::State& state)
{
    const auto in = Payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CalcCrc32(in.data(), in.size(), 0x454E440A));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One write of a packet-sized chunk and one read of everything, as a distributor and a point
// worker do.
void BM_RingWriteRead(benchmark::State& state)
{
    const auto in = Payload(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> out(in.size());
    ByteRingBuffer ring;
    // 2 MiB is more than the largest argument of 65536 bytes, and each iteration reads back
    // everything it wrote, so the ring never fills.
    ring.Allocate(2 * 1024 * 1024);
    for (auto _ : state) {
        ring.Write(in.data(), static_cast<uint32_t>(in.size()));
        benchmark::DoNotOptimize(ring.ReadAll(out.data(), static_cast<uint32_t>(out.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

// The argument is the number of payload bytes, passed to each benchmark as state.range(0).
BENCHMARK(BM_Memcpy)->Arg(1380)->Arg(65536);
BENCHMARK(BM_Crc16)->Arg(1380)->Arg(65536);
BENCHMARK(BM_Crc32)->Arg(1380)->Arg(65536);
BENCHMARK(BM_RingWriteRead)->Arg(1380)->Arg(65536);
BENCHMARK_MAIN();
