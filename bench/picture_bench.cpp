// What a downloaded picture costs the frame that receives it. Decoded on the frame (as
// before the worker), a tile-sized picture at the size limit takes the whole decode out of
// that frame; handed to the worker, the frame pays for handing the body over. A picture
// bomb (a 64 KB PNG that claims 4096 x 4096 pixels) is refused from its header.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/http/image_decode_queue.h"
#include "services/http/image_decoder.h"

namespace {

void PutChunk(std::string& png, const char* type, const std::string& data) {
  const auto put32 = [&png](std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) png += static_cast<char>(v >> shift);
  };
  put32(static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  png += typed;
  put32(static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// An RGBA PNG of `side` x `side` pixels: a noisy gradient, so that it compresses as a
// drawing does rather than to nothing.
std::string MakePng(int side) {
  std::string raw;
  std::uint32_t noise = 1;
  for (int y = 0; y < side; ++y) {
    raw += '\0';
    for (int x = 0; x < side; ++x) {
      noise = noise * 1664525u + 1013904223u;
      raw += static_cast<char>(x);
      raw += static_cast<char>(y);
      raw += static_cast<char>((x + y) ^ (noise >> 29));
      raw += '\xff';
    }
  }
  std::vector<Bytef> packed(compressBound(static_cast<uLong>(raw.size())));
  uLongf packed_size = static_cast<uLongf>(packed.size());
  compress(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  std::string header;
  for (int v : {side, side}) {
    for (int shift : {24, 16, 8, 0}) header += static_cast<char>(v >> shift);
  }
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packed_size));
  PutChunk(png, "IEND", "");
  return png;
}

// The frame's share: Decode() and the Ready() check, with the worker's time outside it.
void FrameShare(benchmark::State& state, tb::ImageDecodeQueue::Mode mode) {
  const std::string png = MakePng(static_cast<int>(state.range(0)));
  tb::ImageDecodeQueue queue(mode);
  for (auto _ : state) {
    auto pending = queue.Decode(png, tb::HttpLimits{});
    benchmark::DoNotOptimize(pending->Ready());
    state.PauseTiming();
    pending->WaitReady(std::chrono::seconds(10));
    benchmark::DoNotOptimize(pending->Take(nullptr));
    state.ResumeTiming();
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
}

void BM_PictureDecodedOnTheFrame(benchmark::State& state) {
  FrameShare(state, tb::ImageDecodeQueue::Mode::kInline);
}
BENCHMARK(BM_PictureDecodedOnTheFrame)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_PictureHandedToTheWorker(benchmark::State& state) {
  FrameShare(state, tb::ImageDecodeQueue::Mode::kWorker);
}
// A fixed count: each pass also waits, untimed, for the worker's whole decode.
BENCHMARK(BM_PictureHandedToTheWorker)
    ->Arg(256)
    ->Arg(1024)
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

void BM_PictureBombRefused(benchmark::State& state) {
  // 4096 x 4096 pixels of one colour: a 64 KB file that would decode to 64 MB.
  std::string raw(static_cast<std::size_t>(4096) * (4096 * 4 + 1), '\0');
  std::vector<Bytef> packed(compressBound(static_cast<uLong>(raw.size())));
  uLongf packed_size = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", std::string("\x00\x00\x10\x00\x00\x00\x10\x00\x08\x06\x00\x00\x00", 13));
  PutChunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packed_size));
  PutChunk(png, "IEND", "");
  for (auto _ : state) {
    std::string error;
    benchmark::DoNotOptimize(tb::DecodeImage(png, tb::HttpLimits{}, &error));
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_PictureBombRefused)->Unit(benchmark::kMicrosecond);

}  // namespace
