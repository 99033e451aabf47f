// promo_server: serves content/promo/ on the loopback interface for demos of the
// cross-promotion tiles (the game's default --remote-base points at its default port).
//
//   promo_server [--port N] [--root DIR] [--hostile drip|huge|404|badimage|loop|mix]
//
// Runs until interrupted (Ctrl-C or SIGTERM).
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "remote/tools/promo_site.h"

namespace {

// A signal handler gets no context argument, so it reaches the server through this pointer; null
// until the port is bound.
httplib::Server* g_server = nullptr;

// Stopping the server makes listen_after_bind() in main return, so the program leaves by its
// normal path.
extern "C" void StopOnSignal(int) {
  if (g_server) g_server->stop();
}

// Answers the exit code, so main can return the call directly; 2 means bad input, 1 a port that
// cannot be bound.
int Usage(const std::string& why) {
  std::cerr << "promo_server: " << why
            << "\nusage: promo_server [--port N] [--root DIR] "
               "[--hostile drip|huge|404|badimage|loop|mix]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8765;
  std::string root = std::string(TOYBOX_SOURCE_DIR) + "/content/promo";
  std::string hostile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last without its value matches no branch below and ends up as "incomplete".
    const bool has_value = i + 1 < argc;
    if (arg == "--port" && has_value) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      // The end test turns down "80x", where strtol stops at the x; a number too large for long
      // comes back as its limit and fails the range test.
      if (*end != '\0' || value < 0 || value > 65535) return Usage("--port: expected 0 to 65535");
      port = static_cast<int>(value);
    } else if (arg == "--root" && has_value) {
      root = argv[++i];
    } else if (arg == "--hostile" && has_value) {
      hostile = argv[++i];
    } else {
      return Usage("unknown or incomplete option \"" + arg + "\"");
    }
  }

  // Declared before the server so that it is destroyed after it: the mounted routes point into the
  // site.
  toybox::promo::PromoSite site;
  std::string error;
  if (!site.Load(root, hostile, &error)) return Usage(error);
  httplib::Server server;
  site.Mount(server);
  // Binding apart from listening lets a port in use be reported before the address is printed.
  if (!server.bind_to_port("127.0.0.1", port)) {
    std::cerr << "promo_server: cannot listen on 127.0.0.1:" << port << '\n';
    return 1;
  }
  g_server = &server;
  std::signal(SIGINT, StopOnSignal);
  std::signal(SIGTERM, StopOnSignal);
  std::cout << "promo_server: " << site.file_count() << " files of " << root
            << " on http://127.0.0.1:" << port << "/promo/"
            << (hostile.empty() ? "" : " (hostile: " + hostile + ")") << std::endl;
  // Blocks here until a signal stops the server.
  server.listen_after_bind();
  site.Stop();
  return 0;
}
