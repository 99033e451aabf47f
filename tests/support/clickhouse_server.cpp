/*
 * Runs a private ClickHouse process for as long as one object lives. The constructor finds the
 * program, makes a temporary folder, writes the configuration there, forks the server and polls
 * /ping until it answers, trying up to three times with a new port. Only a server that answered
 * gets its process id stored, and that id decides both availability and whether the destructor has
 * a process to stop. The folder goes last, after the process has ended.
 */
#include "support/clickhouse_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace tb::test {
namespace {

// A port nobody listens on now (the system's pick), for a server that needs it named.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = -1;
  // The port is still 0 here, which makes the system pick a free one; getsockname then reads back
  // which. If either call fails the result stays -1.
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}

const char* Program() {
  for (const char* p : {"/usr/sbin/clickhouse-server", "/usr/bin/clickhouse-server"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return nullptr;
}

}  // namespace

ClickHouseServer::ClickHouseServer() {
  const char* program = Program();
  if (!program) {
    why_ = "clickhouse-server is not installed (Debian: apt-get install clickhouse-server)";
    return;
  }
  // mkdtemp replaces the X's in place, so the path has to be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "toybox-ch-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    why_ = "no temporary folder";
    return;
  }
  dir_ = pattern;
  const std::string data = (dir_ / "data").string() + "/";
  // The port is released before the server binds it, so another process can take it in between; a
  // further attempt asks for a new one.
  for (int attempt = 0; attempt < 3 && pid_ < 0; ++attempt) {
    port_ = FreePort();
    std::ofstream(dir_ / "users.xml") << R"(<yandex>
  <profiles><default></default></profiles>
  <users><default><password></password><networks><ip>127.0.0.1</ip></networks>
    <profile>default</profile><quota>default</quota></default></users>
  <quotas><default></default></quotas>
</yandex>
)";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the fork.
    std::ofstream(dir_ / "config.xml")
        << "<yandex>\n"
        << "  <logger><level>warning</level><console>1</console></logger>\n"
        << "  <http_port>" << port_ << "</http_port>\n"
        << "  <listen_host>127.0.0.1</listen_host>\n"
        << "  <path>" << data << "</path>\n"
        << "  <tmp_path>" << data << "tmp/</tmp_path>\n"
        << "  <user_files_path>" << data << "user_files/</user_files_path>\n"
        << "  <format_schema_path>" << data << "format_schemas/</format_schema_path>\n"
        << "  <users_config>" << (dir_ / "users.xml").string() << "</users_config>\n"
        << "  <default_profile>default</default_profile>\n"
        << "  <default_database>default</default_database>\n"
        << "  <mark_cache_size>67108864</mark_cache_size>\n"
        << "  <uncompressed_cache_size>67108864</uncompressed_cache_size>\n"
        << "</yandex>\n";
    const std::string config = "--config-file=" + (dir_ / "config.xml").string();
    const std::string log = (dir_ / "server.log").string();
    const pid_t pid = fork();
    if (pid == 0) {
      if (FILE* f = std::freopen(log.c_str(), "w", stdout)) dup2(fileno(f), 2);
      execl(program, program, config.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit ends the child without running the exit handlers or
      // flushing the buffers copied from the test process.
      _exit(127);
    }
    if (pid < 0) break;
    httplib::Client probe("127.0.0.1", port_);
    probe.set_connection_timeout(std::chrono::milliseconds(200));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool up = false;
    while (std::chrono::steady_clock::now() < give_up) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // it ended: the port, say
      if (auto r = probe.Get("/ping"); r && r->status == 200) {
        up = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (up) {
      pid_ = pid;
    } else {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      std::ifstream in(log);
      std::string first;
      std::getline(in, first);
      why_ = "clickhouse-server did not start: " + first;
    }
  }
}

ClickHouseServer::~ClickHouseServer() {
  // Without this check a pid_ of -1 would make kill signal every process the user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > give_up) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string ClickHouseServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace tb::test
