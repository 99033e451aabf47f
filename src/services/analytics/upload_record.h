// What leaves the device for the publisher's collector: records of one install, each with a
// sequence number that the install never reuses, so a batch posted twice (an answer lost on
// the way back) is stored once.
//
// A record is one of three kinds:
//   "event"  an analytics event as sent (`name`), the same stream the local sinks keep
//   "scene"  a scene was loaded (`name`; for pop-it's "Gameplay", `level`: the level shown)
//   "level"  pop-it went on to its next level (`name` "Gameplay", `level`: the new one)
// Scene and level records are not analytics events: they tell the report which toys were
// played and how far pop-it players go, without changing the events the game sends.
//
// The wire form, posted gzip-compressed to COLLECTOR/v1/events:
//   {"install": 32 hex digits, "platform": "desktop" | "web", "sent": seconds since 1970,
//    "dropped": events this install's outbox has had to drop so far (a running total),
//    "records": [{"seq": 1, "session": TEXT, "time": seconds since 1970, "kind": KIND,
//                 "name": TEXT, "level": N (scene and level records), "version": TEXT,
//                 "audience": TEXT}, ...]}
// The install id is random, made once per outbox (so once per preferences file), and is the
// only thing in a batch that tells one player from another: nothing comes from the device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tb::analytics {

struct UploadRecord {
  std::int64_t seq = 0;  // given by the outbox, from 1
  std::string session;
  double time = 0;
  std::string kind = "event";
  std::string name;
  std::int32_t level = 0;  // scene and level records; 0: none
  std::string version;
  std::string audience;
};

// The collector's path under its address.
inline constexpr std::string_view kEventsPath = "/v1/events";

// One record as its JSON object (the outbox keeps records in this form).
std::string EncodeRecord(const UploadRecord& record);
// The body of a batch: `records` are EncodeRecord texts, oldest first.
std::string EncodeBatch(std::string_view install, std::string_view platform, double sent,
                        std::int64_t dropped, const std::vector<std::string>& records);

// A fresh install id: 32 hexadecimal digits from the system's random source.
std::string NewInstallId();
// A fresh session tag for a run that keeps no events of its own to share one with.
std::string NewSessionTag();

}  // namespace tb::analytics
