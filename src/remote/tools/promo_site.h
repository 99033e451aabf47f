// The demo promo site: the files of a folder (content/promo/: pictures and link texts)
// served over HTTP on the loopback interface, for demos and tests of the tiles. It can
// also misbehave on purpose, to show that a hostile server cannot hurt the game.
//
// Routes: GET /promo/NAME answers the file NAME of the folder (only names read from the
// folder when the site starts: nothing outside it can be asked for).
//
// Misbehaviours (`hostile`), applied to every file:
//   "drip"      a 200 reply that sends one byte every 100 ms and never ends
//   "huge"      a 200 reply of 1 GiB, sent as fast as the client takes it
//   "404"       an HTML "Not Found" page with status 404
//   "badimage"  an HTML page with status 200, labelled as a PNG picture
//   "loop"      a redirect to itself
//   "mix"       pictures in name order take drip, huge, badimage, drip, ...; texts take
//               404, loop, huge, 404, ... so one run meets them all
#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace toybox::promo {

// The misbehaviour names `hostile` takes ("" for none).
const std::vector<std::string>& HostileKinds();

class PromoSite {
 public:
  // Reads the folder's files. False, with one line in `error`, when the folder cannot be
  // read or `hostile` is not a known kind.
  bool Load(const std::filesystem::path& root, std::string hostile, std::string* error);
  // Adds the routes to `server` and gives it enough workers for a game's connections; the
  // site must outlive the server.
  void Mount(httplib::Server& server);
  // Ends the never-ending replies (call before stopping the server).
  void Stop() { stopping_ = true; }

  std::size_t file_count() const { return files_.size(); }

 private:
  struct File {
    std::string name;
    std::string body;
    std::string type;
    std::string hostile;  // the misbehaviour this file gets; empty: served as it is
  };
  void Answer(const File& file, httplib::Response& reply);

  std::vector<File> files_;  // in name order
  std::atomic<bool> stopping_{false};
};

}  // namespace toybox::promo
