// The ad layer's switchable debug log, and the sender of its analytics events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ads/ad_log_channel.h"
#include "ads/admob_events.h"

namespace tb {
class World;
}

namespace toybox {

// A number as the debug lines write it: shortest plain form ("10", "2.5").
std::string NumberText(double value);

class Logging {
 public:
  // Writes `message` to the debug log unless the switch `Logs` is set.
  static void Log(tb::World& world, std::string_view message);
  static void Log(AdLogChannel& channel, std::string_view message);
};

class Admob_LogHelper {
 public:
  // "QV >> " + log through Logging::Log, then `log` to analytics as the event name.
  static void LogGAEvent(tb::World& world, std::string_view log);
  static void LogGAEvent(AdLogChannel& channel, std::string_view log);
  // The event's analytics name through LogGAEvent; values without one send nothing.
  static void LogSender(tb::World& world, AdmobEvents Log);
  static void LogSender(AdLogChannel& channel, AdmobEvents Log);

  // Level-progress events, offered to the game modes.
  static void MissionOrLevelStartedEventLog(tb::World& world, std::string_view GameMode,
                                            std::int32_t LevelNumber);
  static void MissionOrLevelFailEventLog(tb::World& world, std::string_view GameMode,
                                         std::int32_t LevelNumber);
  static void MissionOrLevelCompletedEventLog(tb::World& world, std::string_view GameMode,
                                              std::int32_t LevelNumber);
};

}  // namespace toybox
