#include "services/http/image_decode_queue.h"

#include <utility>

#include "services/http/image_decoder.h"

namespace tb {

bool ImageDecodeQueue::Pending::Ready() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

bool ImageDecodeQueue::Pending::WaitReady(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return done_.wait_for(lock, timeout, [this] { return ready_; });
}

std::optional<HttpImage> ImageDecodeQueue::Pending::Take(std::string* error) {
  std::lock_guard lock(mutex_);
  if (error) *error = std::move(error_);
  return std::exchange(image_, std::nullopt);
}

ImageDecodeQueue::ImageDecodeQueue(Mode mode) : mode_(mode) {}

ImageDecodeQueue::~ImageDecodeQueue() {
  bool decoding = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->jobs.clear();
    decoding = shared_->decoding;
  }
  shared_->wake.notify_all();
  if (!worker_.joinable()) return;
  // An idle worker ends at once; one in a decode is not waited for.
  if (decoding) {
    worker_.detach();
  } else {
    worker_.join();
  }
}

std::shared_ptr<ImageDecodeQueue::Pending> ImageDecodeQueue::Decode(std::string bytes,
                                                                    const HttpLimits& limits) {
  auto job = std::make_shared<Pending>();
  job->bytes_ = std::move(bytes);
  job->limits_ = limits;
  if (mode_ == Mode::kInline) {
    Run(*job);
    return job;
  }
  {
    std::lock_guard lock(shared_->mutex);
    shared_->jobs.push_back(job);
    // Started with the first picture, so that runs which fetch none start no thread.
    if (!worker_.joinable()) worker_ = std::thread(Work, shared_);
  }
  shared_->wake.notify_one();
  return job;
}

void ImageDecodeQueue::Work(std::shared_ptr<Shared> shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock, [&] { return shared->stopping || !shared->jobs.empty(); });
    if (shared->stopping) return;
    std::shared_ptr<Pending> job = shared->jobs.front().lock();
    shared->jobs.pop_front();
    if (!job) continue;  // dropped by its client (cancelled): nothing to do
    shared->decoding = true;
    lock.unlock();
    Run(*job);
    job.reset();
    lock.lock();
    shared->decoding = false;
  }
}

void ImageDecodeQueue::Run(Pending& job) {
  // The bytes belong to the job alone until it is ready: no lock is needed to read them.
  std::string error;
  std::optional<HttpImage> image = DecodeImage(job.bytes_, job.limits_, &error);
  {
    std::lock_guard lock(job.mutex_);
    job.bytes_ = std::string();
    job.image_ = std::move(image);
    job.error_ = std::move(error);
    job.ready_ = true;
  }
  job.done_.notify_all();
}

}  // namespace tb
