/*
 * Gives the HTTP tests their waiting loops, their pictures and a gate that holds a server thread.
 * The loops measure their deadlines on the steady clock, so a change of the system time cannot
 * shorten or stretch them. MakePng draws its pixels with PixelAt, which lets a test compute what a
 * decoded picture must contain, and PngClaiming alters a picture from MakePng.
 */
#include "services/http/http_test_helpers.h"

#include <stb/stb_image_write.h>

#include <thread>
#include <vector>

namespace tb::test {

// Checks `done` before the first Poll, so a condition that already holds returns true without
// polling.
bool PollUntil(HttpClient& client, const std::function<bool()>& done,
               std::chrono::milliseconds deadline) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    client.Poll();
    // Asks again to skip the pause after the Poll that finished the work; `done` therefore has to
    // bear repeated calls.
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Only another thread can make `done` true here, so it should read state that is shared safely,
// such as an atomic.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void PollFrames(HttpClient& client, int frames) {
  for (int i = 0; i < frames; ++i) {
    client.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Red follows x and green follows y, so swapped axes or channels show up. Both wrap at 256: x = 7
// gives 280 % 256 = 24, and pixel (7, 1) is 0x184680FF.
std::uint32_t PixelAt(int x, int y) {
  return (static_cast<std::uint32_t>(x * 40 % 256) << 24) |
         (static_cast<std::uint32_t>(y * 70 % 256) << 16) | (0x80u << 8) | 0xFFu;
}

std::string MakePng(int width, int height) {
  std::vector<std::uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = PixelAt(x, y);
      // Shifting from the top writes R, G, B, A in that order whatever the machine's byte order.
      for (int shift : {24, 16, 8, 0}) pixels.push_back(static_cast<std::uint8_t>(p >> shift));
    }
  }
  std::string png;
  // The encoder may deliver the file in several pieces, so each call appends to the string passed
  // as context.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
      },
      &png, width, height, 4, pixels.data(), width * 4);
  return png;
}

std::string PngClaiming(int width, int height) {
  // A one-pixel PNG whose header is rewritten: bytes 16-23 hold the size, 29-32 the
  // header's CRC-32 (over its type and data, bytes 12-28).
  std::string png = MakePng(1, 1);
  // PNG stores numbers with the high byte first: 4096 becomes 00 00 10 00.
  const auto put32 = [&png](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      png[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  };
  put32(16, static_cast<std::uint32_t>(width));
  put32(20, static_cast<std::uint32_t>(height));
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 12; i < 29; ++i) {
    // The cast stops a negative char from spreading its sign into the upper bits.
    crc ^= static_cast<std::uint8_t>(png[i]);
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  put32(29, crc ^ 0xffffffffu);
  return png;
}

void Gate::Open() {
  {
    // Setting the flag under the lock means a waiter cannot miss the wake-up between its check and
    // its sleep.
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  opened_.notify_all();
}

bool Gate::Wait(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  // The condition guards against spurious wake-ups and lets a wait that starts after Open return
  // at once.
  return opened_.wait_for(lock, deadline, [this] { return open_; });
}

}  // namespace tb::test
