#include "services/analytics/upload_record.h"

#include <nlohmann/json.hpp>
#include <random>

namespace tb::analytics {

std::string EncodeRecord(const UploadRecord& r) {
  nlohmann::ordered_json j{
      {"seq", r.seq}, {"session", r.session}, {"time", r.time}, {"kind", r.kind}, {"name", r.name}};
  if (r.level != 0) j["level"] = r.level;
  j["version"] = r.version;
  j["audience"] = r.audience;
  // A name that is not valid UTF-8 goes with replacement characters rather than not at all;
  // the collector then refuses it as an unknown name, which the sender learns and counts.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string EncodeBatch(std::string_view install, std::string_view platform, double sent,
                        std::int64_t dropped, const std::vector<std::string>& records) {
  nlohmann::ordered_json head{
      {"install", install}, {"platform", platform}, {"sent", sent}, {"dropped", dropped}};
  std::string body = head.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  body.pop_back();  // the closing brace: the records follow
  body += ",\"records\":[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) body += ',';
    body += records[i];
  }
  body += "]}";
  return body;
}

std::string NewInstallId() {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t word = device();
    for (int k = 0; k < 8; ++k, word >>= 4) id += kHex[word & 15];
  }
  return id;
}

std::string NewSessionTag() {
  return NewInstallId().substr(0, 16);
}

}  // namespace tb::analytics
