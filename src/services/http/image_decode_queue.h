// Decodes downloaded pictures away from the frame loop.
//
// A picture that takes tens of milliseconds to decode would stall the frame that received
// it, so an HTTP client hands the body here and collects the result in a later Poll():
//
//   auto pending = queue.Decode(std::move(body), limits);
//   ...
//   if (pending->Ready()) HttpImage-or-error = pending->Take();
//
// One worker thread decodes jobs in the order given. A job whose handle is dropped before it
// ran is skipped; one already running finishes and is thrown away. Going away never waits
// for a picture being decoded (quitting the game must not): the worker is let go to finish
// on its own, holding what it shares with the queue, and ends without taking another job. Built
// without threads (kInline), Decode() decodes at once, for platforms that have none.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "services/http/http_client.h"

namespace tb {

class ImageDecodeQueue {
 public:
  enum class Mode { kWorker, kInline };

  // One picture on its way: the outcome of DecodeImage() once Ready().
  class Pending {
   public:
    bool Ready() const;
    // Waits until Ready() or `timeout` passes; answers Ready().
    bool WaitReady(std::chrono::milliseconds timeout) const;
    // The picture, or nothing with `error` set; call once, when Ready().
    std::optional<HttpImage> Take(std::string* error);

   private:
    friend class ImageDecodeQueue;
    mutable std::mutex mutex_;
    mutable std::condition_variable done_;
    bool ready_ = false;
    std::string bytes_;
    HttpLimits limits_;
    std::optional<HttpImage> image_;
    std::string error_;
  };

  explicit ImageDecodeQueue(Mode mode = Mode::kWorker);
  ~ImageDecodeQueue();

  ImageDecodeQueue(const ImageDecodeQueue&) = delete;
  ImageDecodeQueue& operator=(const ImageDecodeQueue&) = delete;

  // Queues `bytes` for decoding within `limits`. The worker starts with the first job.
  std::shared_ptr<Pending> Decode(std::string bytes, const HttpLimits& limits);

 private:
  // What the worker shares with the queue; the worker keeps it alive after the queue goes.
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::weak_ptr<Pending>> jobs;
    bool stopping = false;
    bool decoding = false;  // the worker is in a decode
  };
  static void Work(std::shared_ptr<Shared> shared);
  static void Run(Pending& job);

  Mode mode_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::thread worker_;
};

}  // namespace tb
