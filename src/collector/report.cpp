/*
 * Builds the publisher's report from an event store and renders it as one HTML page. MakeReport
 * runs a fixed set of queries, with the store's own table names put in, and works out the toy,
 * level and ad figures in memory from the grouped counts they return. Figures flattens the
 * finished Report into named numbers and RenderHtml turns it into charts and tables; neither goes
 * back to the store. A query that fails ends MakeReport with no report, not a partial one.
 */
#include "collector/report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "collector/svg_plot.h"

namespace toybox::collector {
namespace {

// The report's queries, in the SQL both stores speak; {records} and {drops} are the tables
// as the store's dialect reads them. Every figure is a count or a difference of times, so
// the two stores answer alike to the record.
constexpr std::string_view kTotals =
    "SELECT count(*), sum(CASE WHEN kind = 'event' THEN 1 ELSE 0 END) FROM {records}";
// An install counts once, on the day of its earliest record: one seen on Monday and again on
// Thursday adds 1 to Monday only. min() works on the day as text because YYYY-MM-DD sorts in date
// order.
constexpr std::string_view kInstallsByDay =
    "SELECT day, count(*) FROM (SELECT install, min(day) AS day FROM {records} GROUP BY install)"
    " GROUP BY day ORDER BY day";
// A session is the pair (install, session), so the same session text from two installs makes two
// sessions. One that runs past midnight counts on the day it began.
constexpr std::string_view kSessionsByDay =
    "SELECT day, count(*) FROM (SELECT install, session, min(day) AS day FROM {records}"
    " GROUP BY install, session) GROUP BY day ORDER BY day";
// A session with a single record has length 0 and lands in the shortest band.
constexpr std::string_view kSessionLengths =
    "SELECT max(time) - min(time) FROM {records} GROUP BY install, session";
// The inner GROUP BY drops repeats: a session that enters a scene five times counts once for it. A
// session that visits two scenes counts for both, so these counts can add up to more than the
// sessions.
constexpr std::string_view kScenes =
    "SELECT name, count(*) FROM (SELECT install, session, name FROM {records}"
    " WHERE kind = 'scene' GROUP BY install, session, name) GROUP BY name ORDER BY name";
// Counts records, not sessions as kScenes does, so a level started three times in one session adds
// 3.
constexpr std::string_view kLevelsStarted =
    "SELECT level, count(*) FROM {records} WHERE kind = 'scene' AND name = 'Gameplay'"
    " GROUP BY level ORDER BY level";
// Going on to level N is level N - 1 completed.
constexpr std::string_view kLevelsPassed =
    "SELECT level, count(*) FROM {records} WHERE kind = 'level' GROUP BY level ORDER BY level";
constexpr std::string_view kByName =
    "SELECT name, count(*) FROM {records} WHERE kind = 'event' GROUP BY name ORDER BY name";
// The count an install sends is a running one, so its largest value stands for the install, and
// only those are added up across installs.
constexpr std::string_view kDropped =
    "SELECT count(*), sum(dropped) FROM (SELECT install, max(dropped) AS dropped FROM {drops}"
    " GROUP BY install)";

std::string Sql(std::string_view query, const Dialect& d) {
  std::string out(query);
  for (const auto& [key, value] :
       {std::pair<std::string_view, const std::string&>{"{records}", d.records},
        {"{drops}", d.drops}}) {
    // The search starts again from the front after each replacement, so a dialect's table text
    // must not contain its own placeholder, or this loop would not end.
    for (std::size_t at; (at = out.find(key)) != std::string::npos;)
      out.replace(at, key.size(), value);
  }
  return out;
}

// Goes through double, so "12" and "12.0" both give 12; empty text, which is how a NULL sum
// arrives, gives 0. Results are exact up to 2^53, and text that is not a number makes std::stod
// throw.
std::int64_t Int(const std::string& text) {
  if (text.empty()) return 0;
  return static_cast<std::int64_t>(std::llround(std::stod(text)));
}

// The toys' scenes and what a publisher calls them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kToys = {{
    {"Gameplay", "Pop-it"},
    {"game", "Trading"},
    {"SlimeAsmr", "Slime"},
    {"FruitCollecting", "Fruit"},
    {"BulbScene", "Bulbs"},
    {"LightSceneOn", "Lights"},
    {"BaloonScene", "Balloons"},
}};

// Session lengths, in bands a publisher reads at a glance (upper bounds in seconds).
constexpr std::array<std::pair<double, std::string_view>, 6> kBands = {{
    {60, "< 1 min"},
    {180, "1-3 min"},
    {600, "3-10 min"},
    {1800, "10-30 min"},
    {3600, "30-60 min"},
    {INFINITY, "1 h +"},
}};

// Which events count for which figure of each ad format; a name that ends with '*' is a
// prefix (the network's own text follows it).
struct FormatNames {
  // Also part of the keys that Figures makes ("ads/<format>/..."), so changing the text renames
  // those figures.
  std::string_view format;
  // An empty list in loads, paid or fallback means the format has no such event, and the figure is
  // then absent rather than 0. In the other three an empty list simply counts 0.
  std::vector<std::string_view> requests, loads, shows, impressions, paid, fallback;
};

// The braces fill FormatNames by position, so an empty {} must stay in place to keep later lists
// under the right figure. The interstitial's fallback event stands under both shows and fallback,
// which makes its fallback share a true part of the shows.
const std::vector<FormatNames>& Formats() {
  static const std::vector<FormatNames> kFormats = {
      {"Interstitial",
       // The fallback network's loads ("Load_Nimbus_Int") send no answer: the fill rate is
       // the primary network's.
       {"Admob_iAd_LoadRequest_H_Ecpm", "Admob_iAd_LoadRequest_M_Ecpm",
        "Admob_iAd_LoadRequest_L_Ecpm"},
       {"Interstitial ad loaded with response : *"},
       {"Admob_iAd_Displayed_H_Ecpm", "Admob_iAd_Displayed_M_Ecpm", "Admob_iAd_Displayed_L_Ecpm",
        "nimbus_interstitial_loaded"},
       {"Admob_iAd_Loaded_H_Ecpm", "Admob_iAd_Loaded_M_Ecpm", "Admob_iAd_Loaded_L_Ecpm"},
       {"Interstitial ad paid *"},
       {"nimbus_interstitial_loaded"}},
      {"Medium banner",
       {"Admob_MB_LoadRequest_H_Ecpm", "Admob_MB_LoadRequest_M_Ecpm",
        "Admob_MB_LoadRequest_L_Ecpm"},
       {"Admob_MB_Loaded_H_Ecpm", "Admob_MB_Loaded_M_Ecpm", "Admob_MB_Loaded_L_Ecpm"},
       {"Admob_MB_ShowCall_H_Ecpm", "Admob_MB_ShowCall_M_Ecpm", "Admob_MB_ShowCall_L_Ecpm"},
       {"Admob_MB_Displayed_H_Ecpm", "Admob_MB_Displayed_M_Ecpm", "Admob_MB_Displayed_L_Ecpm"},
       {},
       {}},
      {"Rewarded video",
       {"Admob_rAd_LoadRequest_H_Ecpm", "Admob_rAd_LoadRequest_M_Ecpm",
        "Admob_rAd_LoadRequest_L_Ecpm"},
       {},
       {"Admob_rAd_Displayed_H_Ecpm", "Admob_rAd_Displayed_M_Ecpm", "Admob_rAd_Displayed_L_Ecpm"},
       {"Admob_rAd_Loaded_H_Ecpm", "Admob_rAd_Loaded_M_Ecpm", "Admob_rAd_Loaded_L_Ecpm"},
       {},
       // A primary video that fails to open sends the format to the fallback network.
       {"Admob_rAd_NoInventery_H_Ecpm"}},
      {"Rewarded interstitial",
       {"Admob_riAd_LoadRequest_H_Ecpm", "Admob_riAd_LoadRequest_M_Ecpm",
        "Admob_riAd_LoadRequest_L_Ecpm"},
       {},
       {"Admob_riAd_Displayed_H_Ecpm", "Admob_riAd_Displayed_M_Ecpm",
        "Admob_riAd_Displayed_L_Ecpm"},
       {},
       {},
       {}},
  };
  return kFormats;
}

// Adds up the counts of the listed names; a name that was not sent adds nothing. With counts {"a
// x": 2, "a y": 3, "b": 4}, the list {"a *", "b"} gives 2 + 3 + 4 = 9. An event matched by two
// entries of a list would be counted twice, so the entries must not overlap.
std::int64_t CountOf(const std::map<std::string, std::int64_t>& by_name,
                     const std::vector<std::string_view>& names) {
  std::int64_t n = 0;
  for (std::string_view name : names) {
    if (name.ends_with('*')) {
      const std::string_view prefix = name.substr(0, name.size() - 1);
      for (const auto& [k, v] : by_name) n += k.starts_with(prefix) ? v : 0;
    } else if (auto it = by_name.find(std::string(name)); it != by_name.end()) {
      n += it->second;
    }
  }
  return n;
}

// Keeps "this format has no such event" (no value) apart from "the event was not seen" (0); the
// page shows the first as a dash.
std::optional<std::int64_t> CountIf(const std::map<std::string, std::int64_t>& by_name,
                                    const std::vector<std::string_view>& names) {
  if (names.empty()) return std::nullopt;
  return CountOf(by_name, names);
}

}  // namespace

// No value when the format reports no loads or made no requests, which also keeps the division
// from having a zero below. 45 loads for 60 requests give 0.75.
std::optional<double> AdFormatFigures::FillRate() const {
  if (!loads || requests == 0) return std::nullopt;
  return static_cast<double>(*loads) / static_cast<double>(requests);
}

// Can pass 1 for rewarded videos, whose fallback count is not among their shows: 3 that failed to
// open against 2 displayed give 1.5.
std::optional<double> AdFormatFigures::FallbackShare() const {
  if (!fallback || shows == 0) return std::nullopt;
  return static_cast<double>(*fallback) / static_cast<double>(shows);
}

// Each figure comes from a query of its own and nothing here holds the store still between them,
// so a batch stored meanwhile can be in the later figures and not in the earlier ones.
std::optional<Report> MakeReport(EventStore& store, std::string* error) {
  const Dialect& d = store.dialect();
  const auto query = [&](std::string_view q) { return store.Query(Sql(q, d), error); };
  // Appends the rows in the order the query returns them. The charts draw days in that order, so
  // the ORDER BY in the queries matters.
  const auto pairs = [&](std::string_view q,
                         std::vector<std::pair<std::string, std::int64_t>>* out) {
    auto rows = query(q);
    if (!rows) return false;
    for (const auto& r : *rows) out->emplace_back(r.at(0), Int(r.at(1)));
    return true;
  };
  Report report;
  auto totals = query(kTotals);
  if (!totals || totals->empty()) return std::nullopt;
  report.records = Int(totals->front().at(0));
  report.events = Int(totals->front().at(1));
  if (!pairs(kInstallsByDay, &report.installs_by_day) ||
      !pairs(kSessionsByDay, &report.sessions_by_day)) {
    return std::nullopt;
  }
  // Adding up the days gives the totals because each install and each session falls on exactly one
  // day: 5 new installs on one day and 3 on the next make 8.
  for (const auto& [day, n] : report.installs_by_day) report.installs += n;
  for (const auto& [day, n] : report.sessions_by_day) report.sessions += n;

  auto lengths = query(kSessionLengths);
  if (!lengths) return std::nullopt;
  std::array<std::int64_t, kBands.size()> bands{};
  for (const auto& r : *lengths) {
    // Kept as a fraction rather than passed through Int, which would round 59.6 to 60 and move the
    // session up a band.
    const double seconds = std::stod(r.at(0));
    for (std::size_t b = 0; b < kBands.size(); ++b) {
      // The bounds rise, so the first one above the length is its band, and a length equal to a
      // bound goes to the next: exactly 60 seconds is "1-3 min". The last bound is infinite and
      // takes whatever is left.
      if (seconds < kBands[b].first) {
        ++bands[b];
        break;
      }
    }
  }
  // Bands with no sessions are kept at 0, so the chart has the same bars for every report.
  for (std::size_t b = 0; b < kBands.size(); ++b) {
    report.session_lengths.emplace_back(std::string(kBands[b].second), bands[b]);
  }

  std::vector<std::pair<std::string, std::int64_t>> scenes;
  if (!pairs(kScenes, &scenes)) return std::nullopt;
  // Walks the table of toys, not the scenes found: the order stays fixed, a toy nobody opened
  // shows 0, and scenes missing from the table are left out. The match is exact, capitals
  // included.
  for (const auto& [scene, label] : kToys) {
    std::int64_t n = 0;
    for (const auto& [name, count] : scenes) n += name == scene ? count : 0;
    report.toys.emplace_back(std::string(label), n);
  }

  std::vector<std::pair<std::string, std::int64_t>> started, passed;
  if (!pairs(kLevelsStarted, &started) || !pairs(kLevelsPassed, &passed)) return std::nullopt;
  // Joins the two lists by level and sorts them as numbers; a level may appear in only one of
  // them.
  std::map<std::int32_t, Report::Level> levels;
  for (const auto& [level, n] : started) {
    const auto l = static_cast<std::int32_t>(Int(level));
    levels[l] = {l, n, levels[l].completed};
  }
  for (const auto& [level, n] : passed) {
    // With 40 starts of level 3 and 25 "level" records for level 4, level 3 ends as 40 started and
    // 25 completed. The level number is set again below because a level with no recorded start
    // gets its entry only here.
    const auto l = static_cast<std::int32_t>(Int(level)) - 1;
    levels[l].level = l;
    levels[l].completed += n;
  }
  for (const auto& [l, figures] : levels) report.popit_levels.push_back(figures);

  std::vector<std::pair<std::string, std::int64_t>> names;
  if (!pairs(kByName, &names)) return std::nullopt;
  // The query groups by name, so no two rows share a key and nothing is lost in the map. The ad
  // figures below are all taken from it without another query.
  report.by_name = {names.begin(), names.end()};
  for (const FormatNames& f : Formats()) {
    AdFormatFigures a;
    a.format = std::string(f.format);
    a.requests = CountOf(report.by_name, f.requests);
    a.loads = CountIf(report.by_name, f.loads);
    a.shows = CountOf(report.by_name, f.shows);
    a.impressions = CountOf(report.by_name, f.impressions);
    a.paid = CountIf(report.by_name, f.paid);
    a.fallback = CountIf(report.by_name, f.fallback);
    report.ads.push_back(a);
  }
  // Asked, shown and closed all use the _H_ names of the two rewarded formats, so they can be
  // compared with each other. The ads table's shows also add the _M_ and _L_ names and can be
  // larger.
  report.rewarded_asked =
      CountOf(report.by_name, {"Admob_rAd_ShowCall_H_Ecpm", "Admob_riAd_ShowCall_H_Ecpm"});
  report.rewarded_shown =
      CountOf(report.by_name, {"Admob_rAd_Displayed_H_Ecpm", "Admob_riAd_Displayed_H_Ecpm"});
  report.rewarded_closed =
      CountOf(report.by_name, {"Admob_rAd_Closed_H_Ecpm", "Admob_riAd_Closed_H_Ecpm"});

  auto dropped = query(kDropped);
  if (!dropped) return std::nullopt;
  if (!dropped->empty()) report.dropped = Int(dropped->front().at(1));
  return report;
}

// Gives each figure a flat key, such as "popit/3/started" or "toys/Slime". Names that come from
// the data sit behind a prefix, so an event called "records" becomes "event/records" and cannot
// overwrite the total.
std::map<std::string, double> Report::Figures() const {
  std::map<std::string, double> f{{"events", static_cast<double>(events)},
                                  {"records", static_cast<double>(records)},
                                  {"installs", static_cast<double>(installs)},
                                  {"sessions", static_cast<double>(sessions)},
                                  {"dropped", static_cast<double>(dropped)},
                                  {"rewarded/asked", static_cast<double>(rewarded_asked)},
                                  {"rewarded/shown", static_cast<double>(rewarded_shown)},
                                  {"rewarded/closed", static_cast<double>(rewarded_closed)}};
  for (const auto& [day, n] : installs_by_day) f["installs/" + day] = static_cast<double>(n);
  for (const auto& [day, n] : sessions_by_day) f["sessions/" + day] = static_cast<double>(n);
  for (const auto& [band, n] : session_lengths) f["length/" + band] = static_cast<double>(n);
  for (const auto& [toy, n] : toys) f["toys/" + toy] = static_cast<double>(n);
  for (const Level& l : popit_levels) {
    f["popit/" + std::to_string(l.level) + "/started"] = static_cast<double>(l.started);
    f["popit/" + std::to_string(l.level) + "/completed"] = static_cast<double>(l.completed);
  }
  for (const AdFormatFigures& a : ads) {
    const std::string k = "ads/" + a.format + "/";
    f[k + "requests"] = static_cast<double>(a.requests);
    // Left out when the format has no such event, so a reader of the map must take a missing key
    // as "not reported", not as 0.
    if (a.loads) f[k + "loads"] = static_cast<double>(*a.loads);
    f[k + "shows"] = static_cast<double>(a.shows);
    f[k + "impressions"] = static_cast<double>(a.impressions);
    if (a.paid) f[k + "paid"] = static_cast<double>(*a.paid);
    if (a.fallback) f[k + "fallback"] = static_cast<double>(*a.fallback);
  }
  for (const auto& [name, n] : by_name) f["event/" + name] = static_cast<double>(n);
  return f;
}

namespace {

// The dash is an HTML entity, so the result goes into the page as it is; passing it through Escape
// would show the entity's text. A ratio of 0.1234 gives "12.3%".
std::string Percent(std::optional<double> v) {
  if (!v) return "&#8212;";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f%%", *v * 100);
  return buffer;
}

std::string Count(std::optional<std::int64_t> v) {
  return v ? std::to_string(*v) : "&#8212;";
}

// Keys and Values walk the same list in the same order, so label and value at one index belong
// together.
std::vector<std::string> Keys(const std::vector<std::pair<std::string, std::int64_t>>& v) {
  std::vector<std::string> out;
  for (const auto& p : v) out.push_back(p.first);
  return out;
}

std::vector<double> Values(const std::vector<std::pair<std::string, std::int64_t>>& v) {
  std::vector<double> out;
  for (const auto& p : v) out.push_back(static_cast<double>(p.second));
  return out;
}

}  // namespace

// Text such as the source, format and event names goes through Escape before it enters the tables
// or paragraphs; numbers are added directly.
std::string RenderHtml(const Report& r, const std::string& source) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<title>Toybox: players and ads</title>\n<style>\n"
      "body{font-family:'DejaVu Sans',sans-serif;margin:24px;color:#222;max-width:760px}\n"
      "h1{font-size:22px}h2{font-size:17px;margin-top:28px}\n"
      "table{border-collapse:collapse;font-size:13px}td,th{border:1px solid #ccc;"
      "padding:3px 8px;text-align:right}th{background:#f3f3f3}td:first-child,"
      "th:first-child{text-align:left}\n.totals span{margin-right:18px}\n</style></head><body>\n";
  html += "<h1>Toybox: players and ads</h1>\n<p>From " + Escape(source) + ".</p>\n";
  html += "<p class=\"totals\"><span><b>" + std::to_string(r.installs) +
          "</b> installs</span><span><b>" + std::to_string(r.sessions) +
          "</b> sessions</span><span><b>" + std::to_string(r.events) +
          "</b> events</span><span><b>" + std::to_string(r.dropped) +
          "</b> events dropped on devices (outbox full)</span></p>\n";

  html += "<h2>Installs and sessions by day</h2>\n";
  // Takes the days of both lists, since each label needs a value in both series; sorting the text
  // puts them in date order. A day found in neither list gets no place on the axis, so quiet days
  // close up instead of showing as gaps.
  std::vector<std::string> days = Keys(r.sessions_by_day);
  for (const auto& [day, n] : r.installs_by_day) {
    if (std::find(days.begin(), days.end(), day) == days.end()) days.push_back(day);
  }
  std::sort(days.begin(), days.end());
  BarSeries installs{"installs (first seen)", {}}, sessions{"sessions", {}};
  for (const std::string& day : days) {
    // Gives 0 for a day the list lacks, which keeps both series as long as `days`.
    const auto find = [&](const auto& list) {
      for (const auto& [d, n] : list) {
        if (d == day) return static_cast<double>(n);
      }
      return 0.0;
    };
    installs.values.push_back(find(r.installs_by_day));
    sessions.values.push_back(find(r.sessions_by_day));
  }
  html += BarChart("Daily installs and sessions", days, {installs, sessions});

  html += "<h2>Session length</h2>\n";
  html += BarChart("Sessions by length", Keys(r.session_lengths),
                   {{"sessions", Values(r.session_lengths)}});

  html += "<h2>Toys played</h2>\n";
  html += BarChart("Sessions that played each toy", Keys(r.toys), {{"sessions", Values(r.toys)}});

  html += "<h2>Pop-it levels</h2>\n";
  std::vector<std::string> levels;
  BarSeries started{"started", {}}, completed{"completed", {}};
  // Label, started and completed are added together so the three lists stay the same length.
  // Levels without any record are not filled in.
  for (const Report::Level& l : r.popit_levels) {
    levels.push_back(std::to_string(l.level));
    started.values.push_back(static_cast<double>(l.started));
    completed.values.push_back(static_cast<double>(l.completed));
  }
  html += BarChart("Pop-it funnel: levels started and completed", levels, {started, completed});

  html += "<h2>Ads by format</h2>\n";
  std::vector<std::string> formats;
  BarSeries requests{"load requests", {}}, loads{"loads", {}}, shows{"shows", {}},
      impressions{"impressions", {}}, paid{"paid", {}};
  for (const AdFormatFigures& a : r.ads) {
    formats.push_back(a.format);
    requests.values.push_back(static_cast<double>(a.requests));
    // A chart has no way to show "no such event", so it is drawn as 0 here; the table below keeps
    // the difference with a dash.
    loads.values.push_back(static_cast<double>(a.loads.value_or(0)));
    shows.values.push_back(static_cast<double>(a.shows));
    impressions.values.push_back(static_cast<double>(a.impressions));
    paid.values.push_back(static_cast<double>(a.paid.value_or(0)));
  }
  html += BarChart("Load requests, loads, shows, impressions and paid events", formats,
                   {requests, loads, shows, impressions, paid});
  html +=
      "<table><tr><th>format</th><th>load requests</th><th>loads</th><th>fill rate</th>"
      "<th>shows</th><th>impressions</th><th>paid</th><th>fallback</th><th>fallback "
      "share</th></tr>\n";
  // The cells follow the order of the header row above, so a column added to one must be added to
  // the other at the same place.
  for (const AdFormatFigures& a : r.ads) {
    html += "<tr><td>" + Escape(a.format) + "</td><td>" + std::to_string(a.requests) + "</td><td>" +
            Count(a.loads) + "</td><td>" + Percent(a.FillRate()) + "</td><td>" +
            std::to_string(a.shows) + "</td><td>" + std::to_string(a.impressions) + "</td><td>" +
            Count(a.paid) + "</td><td>" + Count(a.fallback) + "</td><td>" +
            Percent(a.FallbackShare()) + "</td></tr>\n";
  }
  html +=
      "</table>\n<p>&#8212;: the format sends no such event. The small banners send none at "
      "all. A rewarded video's fallback count is its primary videos that failed to open, which "
      "send the format to the fallback network.</p>\n";

  html += "<h2>Rewarded offers</h2>\n";
  html += BarChart("Rewarded ads asked for, shown and closed", {"asked", "shown", "closed"},
                   {{"rewarded (both formats)",
                     {static_cast<double>(r.rewarded_asked), static_cast<double>(r.rewarded_shown),
                      static_cast<double>(r.rewarded_closed)}}});

  html += "<h2>Every event</h2>\n<table><tr><th>event</th><th>count</th></tr>\n";
  // The map yields the names in byte order, not by count, so capitals come before small letters.
  // The names come from uploaded records and may hold markup characters, hence Escape.
  for (const auto& [name, n] : r.by_name) {
    html += "<tr><td>" + Escape(name) + "</td><td>" + std::to_string(n) + "</td></tr>\n";
  }
  html += "</table>\n</body></html>\n";
  return html;
}

}  // namespace toybox::collector
