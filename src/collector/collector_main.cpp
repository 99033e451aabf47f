// toybox-collector: takes the game's analytics batches and keeps them in SQLite or
// ClickHouse. Prints one line, "toybox-collector: listening on http://HOST:PORT", once it
// answers (with --port 0 that is how the port chosen is learned); SIGINT or SIGTERM stop it
// after the requests under way.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "collector/collector_server.h"

namespace {

constexpr const char* kUsage = R"(toybox-collector [options]
  --db FILE           keep events in this SQLite file (made when missing)
  --clickhouse URL    keep events in ClickHouse, over its HTTP interface
                      (http://HOST:PORT[/?database=NAME]); the collector then keeps no
                      state, so several may run side by side
  --port N            port to listen on (default 8700; 0: any free port)
  --bind HOST         address to listen on (default 127.0.0.1, this machine only)
  --app-key KEY       take only batches carrying this key (X-App-Key); may be repeated,
                      one per publisher; without one, batches need no key
  --allow-origin O    let pages of origin O (https://games.example) post from a browser;
                      may be repeated; "*" allows any
  --threads N         connections served at once (default 256)
  --help              show this text
One of --db and --clickhouse is needed.
Exit codes: 0 stopped by a signal, 1 cannot listen or open the store, 2 bad arguments.
)";

// Returns the exit code for bad arguments, so main can end with `return Usage(...)` from any depth
// of the option loop.
int Usage(const std::string& why) {
  std::cerr << "toybox-collector: " << why << " (toybox-collector --help lists the options)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace toybox::collector;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string db, clickhouse, bind = "127.0.0.1";
  int port = 8700;
  ServerConfig config;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // Past --help, every option takes the next argument as its value, so one standing last is
    // refused here before its name is looked at; that is why the message gives both causes.
    if (i + 1 >= args.size()) return Usage("unknown option or missing value: " + a.substr(0, 64));
    // Taken as it is, even when it starts with dashes: `--db --port` names a file "--port".
    const std::string& v = args[++i];
    if (a == "--db") {
      db = v;
    } else if (a == "--clickhouse") {
      clickhouse = v;
    } else if (a == "--port") {
      try {
        std::size_t used = 0;
        port = std::stoi(v, &used);
        // std::stoi stops at the first character that is no digit, so "80x" would pass as 80;
        // comparing `used` with the length refuses it. This throw and std::stoi's own exceptions
        // end in the one handler below.
        if (used != v.size() || port < 0 || port > 65535) throw std::out_of_range(v);
      } catch (const std::exception&) {
        return Usage("--port: expected 0 to 65535");
      }
    } else if (a == "--threads") {
      try {
        std::size_t used = 0;
        config.threads = std::stoi(v, &used);
        if (used != v.size() || config.threads < 1 || config.threads > 4096) {
          throw std::out_of_range(v);
        }
      } catch (const std::exception&) {
        return Usage("--threads: expected 1 to 4096");
      }
    } else if (a == "--bind") {
      bind = v;
    } else if (a == "--app-key") {
      if (v.empty()) return Usage("--app-key: expected a key");
      config.app_keys.push_back(v);
    } else if (a == "--allow-origin") {
      if (v.empty()) return Usage("--allow-origin: expected an origin");
      config.origins.push_back(v);
    } else {
      return Usage("unknown option: " + a.substr(0, 64));
    }
  }
  // The two sides are equal both when neither store is named and when both are, so one test
  // refuses both cases. An empty value counts as not given.
  if (db.empty() == clickhouse.empty()) return Usage("give one of --db FILE and --clickhouse URL");

  std::string error;
  auto store = db.empty() ? OpenClickHouseStore(clickhouse, &error) : OpenSqliteStore(db, &error);
  if (!store) {
    std::cerr << "toybox-collector: " << error << '\n';
    return 1;
  }
  const std::string where = db.empty() ? "clickhouse " + clickhouse : "sqlite " + db;

  // The signals are taken by a thread of their own, which stops the server.
  sigset_t stop_signals;
  // Blocked before the server and the two threads below exist, because a new thread inherits the
  // mask. A thread with SIGTERM unblocked could be handed the signal, and its default action would
  // end the process with requests still under way.
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection the client has closed raises SIGPIPE, which would otherwise end the
  // whole collector.
  std::signal(SIGPIPE, SIG_IGN);

  CollectorServer server(std::move(store), std::move(config));
  const int bound = server.Bind(bind, port);
  if (bound < 0) {
    std::cerr << "toybox-collector: cannot listen on " << bind << ":" << port << '\n';
    return 1;
  }
  // Started only after Bind has succeeded: returning from main with a joinable std::thread still
  // in scope would call std::terminate.
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    server.Stop();
  });
  // Listen blocks until the server stops, so it runs on a thread of its own while main waits for
  // running() and prints the line that tells callers the port is ready.
  std::thread listener([&] { server.Listen(); });
  while (!server.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::cout << "toybox-collector: listening on http://" << bind << ":" << bound << " (" << where
            << ")" << std::endl;
  listener.join();
  // A listener that ended on its own (not by a signal) leaves the stopper waiting: wake it.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}
