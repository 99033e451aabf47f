// A batch as the collector takes it: parsed from the uploader's wire form (upload_record.h)
// and checked whole before anything of it is stored. A batch that fails any check is
// refused whole, with the HTTP status and one line saying why; nothing of it is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "services/analytics/upload_record.h"

namespace toybox::collector {

struct Batch {
  std::string install;
  std::string platform;
  double sent = 0;
  std::int64_t dropped = 0;
  std::vector<tb::analytics::UploadRecord> records;
};

struct Refusal {
  int status;  // 400 malformed, 413 too large, 422 well-formed but not acceptable
  std::string reason;
};

struct BatchLimits {
  std::size_t max_body_bytes = 4 * 1024 * 1024;  // after decompression
  std::size_t max_records = 1000;
  double max_skew = 24 * 3600.0;       // seconds the device's clock may be off the collector's
  double max_age = 180 * 24 * 3600.0;  // seconds a record may have waited on the device
};

// The day ("YYYY-MM-DD", UTC) a time in seconds since 1970 falls on: both stores keep it
// with each record, so their daily counts agree to the record.
std::string UtcDay(double seconds);

// `now`: the collector's clock, seconds since 1970.
std::variant<Batch, Refusal> ParseBatch(std::string_view body, double now,
                                        const BatchLimits& limits = {});

}  // namespace toybox::collector
