// A ClickHouse server of our own for a test or a benchmark: Debian's clickhouse-server run as
// a plain process with a temporary configuration (its own data folder, HTTP on a free
// loopback port, no other port), stopped and removed afterwards.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tb::test {

class ClickHouseServer {
 public:
  // Starts it and waits until it answers. When it cannot be had, available() is false and
  // why() says why (the package missing, the server not starting).
  ClickHouseServer();
  ~ClickHouseServer();
  ClickHouseServer(const ClickHouseServer&) = delete;
  ClickHouseServer& operator=(const ClickHouseServer&) = delete;

  bool available() const { return pid_ > 0; }
  const std::string& why() const { return why_; }
  // http://127.0.0.1:PORT
  std::string url() const;

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = -1;
  std::string why_;
};

}  // namespace tb::test
