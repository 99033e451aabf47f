// Small helpers shared by the HTTP client tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "services/http/http_client.h"

namespace tb::test {

// Polls like a frame loop until `done()` holds. The deadline only keeps a broken client from
// hanging the suite; no test depends on how long this takes.
bool PollUntil(HttpClient& client, const std::function<bool()>& done,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Waits, without polling anything, until `done()` holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Polls `frames` times, a millisecond apart.
void PollFrames(HttpClient& client, int frames);

// A PNG of width x height pixels whose pixel (x, y) is PixelAt(x, y).
std::string MakePng(int width, int height);
std::uint32_t PixelAt(int x, int y);  // 0xRRGGBBAA
// A small, well-formed PNG whose header claims width x height pixels (a picture bomb).
std::string PngClaiming(int width, int height);

// Holds server handlers until the test opens it.
class Gate {
 public:
  void Open();
  // Waits until the gate opens; true when it did.
  bool Wait(std::chrono::milliseconds deadline = std::chrono::seconds(30));

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace tb::test
