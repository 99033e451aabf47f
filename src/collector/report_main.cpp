// toybox-report: the publisher's report from the collector's store, as DIR/index.html (its
// plots inline as SVG, nothing fetched) and DIR/figures.json (every figure by name).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "collector/report.h"

namespace {

// Makes one report run out of the command line: the options choose a store and an output folder,
// MakeReport queries the store, and the result is written twice, as a page and as a flat list of
// figures. A stage that finds a failure prints one line to stderr and ends the run through the
// exit code. Nothing is written until the whole report has been computed.
constexpr const char* kUsage = R"(toybox-report (--db FILE | --clickhouse URL) --out DIR
  --db FILE           the collector's SQLite file
  --clickhouse URL    the collector's ClickHouse (http://HOST:PORT[/?database=NAME])
  --out DIR           where index.html and figures.json go (made when missing)
Exit codes: 0 written, 1 the store or the folder failed, 2 bad arguments.
)";

int Usage(const std::string& why) {
  std::cerr << "toybox-report: " << why << " (toybox-report --help lists the options)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace toybox::collector;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string db, clickhouse, out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // Past --help, an option needs a value after it, so a lone last argument is refused before the
    // next line would read beyond the vector.
    if (i + 1 >= args.size())
      return Usage("unknown option or missing value: " + args[i].substr(0, 64));
    // The increment moves i onto the value, which leaves the option at i - 1: with "--db x" at i =
    // 0, v is args[1] and the name args[0].
    const std::string& v = args[++i];
    if (args[i - 1] == "--db") {
      db = v;
    } else if (args[i - 1] == "--clickhouse") {
      clickhouse = v;
    } else if (args[i - 1] == "--out") {
      out = v;
    } else {
      return Usage("unknown option: " + args[i - 1].substr(0, 64));
    }
  }
  // The two sides are equal when both stores are named or neither is.
  if (db.empty() == clickhouse.empty()) return Usage("give one of --db FILE and --clickhouse URL");
  if (out.empty()) return Usage("--out DIR is needed");
  // A mistyped path ends here, before opening a store runs the schema on it.
  if (!db.empty() && !std::filesystem::is_regular_file(db)) {
    std::cerr << "toybox-report: no store at \"" << db << "\"\n";
    return 1;
  }
  std::string error;
  auto store = db.empty() ? OpenClickHouseStore(clickhouse, &error) : OpenSqliteStore(db, &error);
  if (!store) {
    std::cerr << "toybox-report: " << error << '\n';
    return 1;
  }
  auto report = MakeReport(*store, &error);
  if (!report) {
    std::cerr << "toybox-report: " << error << '\n';
    return 1;
  }
  // With an error code the call does not throw; a folder that could not be made shows in the check
  // for the two files below.
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  const auto page = std::filesystem::path(out) / "index.html";
  const auto figures = std::filesystem::path(out) / "figures.json";
  // Each stream is a temporary, closed at the end of its statement, so its contents are flushed
  // before the check that follows.
  std::ofstream(page) << RenderHtml(*report, db.empty() ? "ClickHouse at " + clickhouse : db);
  std::ofstream(figures) << nlohmann::json(report->Figures()).dump(2) << '\n';
  if (!std::filesystem::is_regular_file(page) || !std::filesystem::is_regular_file(figures)) {
    std::cerr << "toybox-report: cannot write into \"" << out << "\"\n";
    return 1;
  }
  std::cout << "toybox-report: " << report->events << " events from " << report->installs
            << " installs; wrote " << page.string() << '\n';
  return 0;
}
