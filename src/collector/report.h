// The publisher's report: what the stored records say, worked out by one set of queries that
// both stores answer (event_store.h's Dialect names their few differences), and drawn as one
// HTML page with SVG plots of our own making (no script, nothing fetched).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "collector/event_store.h"

namespace toybox::collector {

struct AdFormatFigures {
  std::string format;  // "Interstitial", "Medium banner", "Rewarded video", ...
  std::int64_t requests = 0;
  std::optional<std::int64_t> loads;  // none where the format sends no load event
  std::int64_t shows = 0;             // opened full screen (banners: shown)
  std::int64_t impressions = 0;
  std::optional<std::int64_t> paid;
  std::optional<std::int64_t> fallback;  // shows that went to the fallback network
  std::optional<double> FillRate() const;
  std::optional<double> FallbackShare() const;
};

struct Report {
  std::int64_t events = 0, records = 0, installs = 0, sessions = 0, dropped = 0;
  std::vector<std::pair<std::string, std::int64_t>> installs_by_day;  // first seen, by day
  std::vector<std::pair<std::string, std::int64_t>> sessions_by_day;  // started, by day
  std::vector<std::pair<std::string, std::int64_t>> session_lengths;  // sessions by length band
  std::vector<std::pair<std::string, std::int64_t>> toys;  // sessions that played each toy
  struct Level {
    std::int32_t level;
    std::int64_t started, completed;
  };
  std::vector<Level> popit_levels;
  std::vector<AdFormatFigures> ads;
  // Rewarded formats: asked to show, opened, closed (the reward itself sends no event).
  std::int64_t rewarded_asked = 0, rewarded_shown = 0, rewarded_closed = 0;
  std::map<std::string, std::int64_t> by_name;  // every event name and its count

  // Every figure above by a name of its own ("ads/Interstitial/requests"), so two reports
  // can be compared figure by figure.
  std::map<std::string, double> Figures() const;
};

std::optional<Report> MakeReport(EventStore& store, std::string* error);
// The whole page; `source` says where the records came from.
std::string RenderHtml(const Report& report, const std::string& source);

}  // namespace toybox::collector
