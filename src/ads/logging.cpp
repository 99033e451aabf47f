/*
 * Formats numbers for the ad layer's debug lines and sends its analytics events. The overloads
 * taking a world look up its AdLogChannel and pass it to the channel overloads, which do the work.
 * Each event goes out in two steps: a debug line through Logging::Log, then the event itself on
 * the channel.
 */
#include "ads/logging.h"

#include <cstdio>

namespace toybox {

std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

void Logging::Log(tb::World& world, std::string_view message) {
  Log(*AdLogChannel::For(world), message);
}

void Logging::Log(AdLogChannel& channel, std::string_view message) {
  channel.DebugLine(std::string(message));
}

void Admob_LogHelper::LogGAEvent(tb::World& world, std::string_view log) {
  LogGAEvent(*AdLogChannel::For(world), log);
}

void Admob_LogHelper::LogGAEvent(AdLogChannel& channel, std::string_view log) {
  Logging::Log(channel, "QV >> " + std::string(log));
  channel.Event(std::string(log));
}

void Admob_LogHelper::LogSender(tb::World& world, AdmobEvents Log) {
  LogSender(*AdLogChannel::For(world), Log);
}

void Admob_LogHelper::LogSender(AdLogChannel& channel, AdmobEvents Log) {
  if (auto name = AnalyticsName(Log)) LogGAEvent(channel, *name);
}

void Admob_LogHelper::MissionOrLevelStartedEventLog(tb::World& world, std::string_view GameMode,
                                                    std::int32_t LevelNumber) {
  // For mode "Race" and level 3 this is "LevelStarted_Race_Level_3", used for both the debug line
  // and the event.
  const std::string name =
      "LevelStarted_" + std::string(GameMode) + "_Level_" + std::to_string(LevelNumber);
  Logging::Log(world, "QV >> " + name);
  AdLogChannel::For(world)->Event(name);
}

void Admob_LogHelper::MissionOrLevelFailEventLog(tb::World& world, std::string_view GameMode,
                                                 std::int32_t LevelNumber) {
  const std::string level = std::to_string(LevelNumber);
  // Only the debug line carries "Number_"; the event name leaves it out, so the two texts are
  // built separately.
  Logging::Log(world, "QV >> LevelFail_" + std::string(GameMode) + "_Level_Number_" + level);
  AdLogChannel::For(world)->Event("LevelFail_" + std::string(GameMode) + "_Level_" + level);
}

void Admob_LogHelper::MissionOrLevelCompletedEventLog(tb::World& world, std::string_view GameMode,
                                                      std::int32_t LevelNumber) {
  const std::string name =
      "LevelComplete_" + std::string(GameMode) + "_Level_" + std::to_string(LevelNumber);
  Logging::Log(world, "QV >> " + name);
  AdLogChannel::For(world)->Event(name);
}

}  // namespace toybox
