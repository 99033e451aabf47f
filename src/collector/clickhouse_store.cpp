// The collector's ClickHouse store, over ClickHouse's HTTP interface (kept to what the
// 18.16 server of Debian 12 has). The collector keeps no state of its own here: several may
// run behind a load balancer, and ClickHouse's cluster takes the scale.
//
//   records: ReplacingMergeTree, a partition per day, ordered by (install, seq): ClickHouse
//            has no insert deduplication for these tables, so a batch posted twice lands
//            twice and the merge keeps one; every query reads the table with FINAL, so it
//            counts each record once before and after the merge. `day` is worked out here
//            from the record's own time, so every copy of a record falls in one partition.
//   drops:   ReplacingMergeTree(dropped) by install: the largest count an install sent.
//
// Values reach ClickHouse only as JSON rows (JSONEachRow) or, in the few queries built
// here, as checked hexadecimal install ids and integers; the report's queries are fixed text.
#include <httplib.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <vector>

#include "collector/event_store.h"
#include "collector/group_commit.h"

namespace toybox::collector {
namespace {

constexpr const char* kRecords =
    "CREATE TABLE IF NOT EXISTS records (install String, seq Int64, session String,"
    " time Float64, kind String, name String, level Int32, version String, audience String,"
    " platform String, received Float64, day Date)"
    " ENGINE = ReplacingMergeTree() PARTITION BY day ORDER BY (install, seq)";
constexpr const char* kDrops =
    "CREATE TABLE IF NOT EXISTS drops (install String, dropped Int64)"
    " ENGINE = ReplacingMergeTree(dropped) ORDER BY install";

std::string Unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    switch (const char c = field[++i]) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '0':
        out += '\0';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      default:
        out += c;
    }
  }
  return out;
}

Rows ParseTabSeparated(const std::string& body) {
  Rows rows;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    auto& row = rows.emplace_back();
    std::string_view line(body.data() + start, end - start);
    for (std::size_t at = 0;;) {
      const std::size_t tab = line.find('\t', at);
      row.push_back(Unescape(line.substr(at, tab == std::string_view::npos ? tab : tab - at)));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    start = end + 1;
  }
  return rows;
}

class ClickHouseStore final : public EventStore {
 public:
  ClickHouseStore(std::string host, int port, std::string database)
      : host_(std::move(host)), port_(port), database_(std::move(database)) {}

  bool Open(std::string* error) { return Run(kRecords, "", error) && Run(kDrops, "", error); }

  // Batches arriving together go in as one INSERT (group_commit.h).
  std::optional<Stored> Insert(const Batch& batch, double received, std::string* error) override {
    return group_.Submit(batch, received, error);
  }

  std::optional<std::int64_t> CountEvents(std::string* error) override {
    auto rows = Query("SELECT count() FROM records FINAL WHERE kind = 'event'", error);
    if (!rows || rows->empty()) return std::nullopt;
    return std::stoll(rows->front().front());
  }

  std::optional<Rows> Query(const std::string& sql, std::string* error) override {
    std::string body;
    if (!Post(sql + " FORMAT TabSeparated", "", &body, error)) return std::nullopt;
    return ParseTabSeparated(body);
  }

  const Dialect& dialect() const override {
    static const Dialect kDialect{"records FINAL", "drops FINAL"};
    return kDialect;
  }
  const char* kind() const override { return "clickhouse"; }

 private:
  void WriteGroup(const std::vector<GroupCommit::Item*>& group) {
    std::string error;
    const auto fail = [&] {
      for (GroupCommit::Item* item : group) item->error = error;
    };
    // Which records the store has already: only for the answers' counts, since FINAL keeps
    // every query right whatever lands twice. Install ids are checked hexadecimal and the
    // numbers integers, so the condition is safe to write out.
    std::string where;
    for (const GroupCommit::Item* w : group) {
      std::int64_t lo = w->batch->records.front().seq, hi = lo;
      for (const auto& r : w->batch->records) {
        lo = std::min(lo, r.seq);
        hi = std::max(hi, r.seq);
      }
      where += (where.empty() ? "" : " OR ") + std::string("(install = '") + w->batch->install +
               "' AND seq BETWEEN " + std::to_string(lo) + " AND " + std::to_string(hi) + ")";
    }
    auto known = Query("SELECT install, seq FROM records FINAL WHERE " + where, &error);
    if (!known) return fail();
    std::set<std::pair<std::string, std::int64_t>> have;
    for (const auto& row : *known) have.emplace(row.at(0), std::stoll(row.at(1)));
    std::string rows, drops;
    std::vector<Stored> stored(group.size());
    for (std::size_t g = 0; g < group.size(); ++g) {
      const Batch& batch = *group[g]->batch;
      for (const auto& r : batch.records) {
        // A record met twice in one group (a retry racing its first post) counts once too.
        (have.emplace(batch.install, r.seq).second ? stored[g].accepted : stored[g].duplicates) +=
            1;
        nlohmann::json j{{"install", batch.install},
                         {"seq", r.seq},
                         {"session", r.session},
                         {"time", r.time},
                         {"kind", r.kind},
                         {"name", r.name},
                         {"level", r.level},
                         {"version", r.version},
                         {"audience", r.audience},
                         {"platform", batch.platform},
                         {"received", group[g]->received},
                         {"day", UtcDay(r.time)}};
        rows += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        rows += '\n';
      }
      if (batch.dropped > 0) {
        drops +=
            nlohmann::json{{"install", batch.install}, {"dropped", batch.dropped}}.dump() + "\n";
      }
    }
    if (!Run("INSERT INTO records FORMAT JSONEachRow", rows, &error)) return fail();
    if (!drops.empty() && !Run("INSERT INTO drops FORMAT JSONEachRow", drops, &error))
      return fail();
    for (std::size_t g = 0; g < group.size(); ++g) group[g]->result = stored[g];
  }

  bool Run(const std::string& query, const std::string& data, std::string* error) {
    std::string ignored;
    return Post(query, data, &ignored, error);
  }

  // The query in the address (or first in the body, before the data) as ClickHouse takes it.
  bool Post(const std::string& query, const std::string& data, std::string* body,
            std::string* error) {
    std::unique_ptr<httplib::Client> client = Take();
    httplib::Params params{{"query", query}};
    if (!database_.empty()) params.emplace("database", database_);
    const std::string path = httplib::append_query_params("/", params);
    auto result = client->Post(path, data, "text/plain");
    if (!result) {
      *error = "ClickHouse at " + host_ + ":" + std::to_string(port_) + " does not answer (" +
               httplib::to_string(result.error()) + ")";
      return false;
    }
    if (result->status != 200) {
      *error = "ClickHouse: " + result->body.substr(0, 300);
      while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) error->pop_back();
      return false;
    }
    *body = std::move(result->body);
    Give(std::move(client));
    return true;
  }

  // Connections are kept open between requests, one per request under way.
  std::unique_ptr<httplib::Client> Take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
      }
    }
    auto c = std::make_unique<httplib::Client>(host_, port_);
    c->set_connection_timeout(std::chrono::seconds(3));
    c->set_read_timeout(std::chrono::seconds(30));
    c->set_keep_alive(true);
    return c;
  }
  void Give(std::unique_ptr<httplib::Client> client) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < 16) idle_.push_back(std::move(client));
  }

  std::string host_;
  int port_;
  std::string database_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<httplib::Client>> idle_;
  GroupCommit group_{[this](const std::vector<GroupCommit::Item*>& g) { WriteGroup(g); }};
};

}  // namespace

std::unique_ptr<EventStore> OpenClickHouseStore(const std::string& url, std::string* error) {
  // http://HOST[:PORT][/][?database=NAME]
  static const std::regex kUrl(
      R"(http://([A-Za-z0-9.\-]+|\[[0-9a-fA-F:]+\])(?::(\d{1,5}))?/?(?:\?database=([A-Za-z0-9_]+))?)");
  std::smatch m;
  if (!std::regex_match(url, m, kUrl)) {
    *error = "--clickhouse: expected http://HOST:PORT[/?database=NAME], not \"" +
             url.substr(0, 100) + "\"";
    return nullptr;
  }
  const int port = m[2].matched ? std::stoi(m[2].str()) : 8123;
  auto store = std::make_unique<ClickHouseStore>(m[1].str(), port, m[3].str());
  if (!store->Open(error)) return nullptr;
  return store;
}

}  // namespace toybox::collector
