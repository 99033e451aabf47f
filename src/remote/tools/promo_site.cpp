/*
 * Serves a folder from memory, with optional misbehaviour per file. Load reads each file once and
 * fixes its type and its misbehaviour; Mount sets up the server and the route; the route finds the
 * file by name, and Answer builds the reply. Worker threads read the file list without a lock, so
 * Load has to be finished before the server listens. The streamed replies watch the stop flag
 * between writes.
 */
#include "remote/tools/promo_site.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace toybox::promo {
namespace {

constexpr std::size_t kHugeBytes = std::size_t{1} << 30;
constexpr std::size_t kWorkers = 32;

// The extension is compared exactly, so ".PNG" counts as text. The type also decides which list
// "mix" draws from.
std::string TypeOf(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  return "text/plain";
}

bool IsPicture(const std::string& type) {
  return type.starts_with("image/");
}

}  // namespace

const std::vector<std::string>& HostileKinds() {
  static const std::vector<std::string> kinds = {"drip", "huge", "404", "badimage", "loop", "mix"};
  return kinds;
}

// Both checks come before the old list is cleared, so a failed call leaves the earlier files in
// place. `error` is written without a test and must not be null.
bool PromoSite::Load(const std::filesystem::path& root, std::string hostile, std::string* error) {
  const auto& kinds = HostileKinds();
  if (!hostile.empty() && std::find(kinds.begin(), kinds.end(), hostile) == kinds.end()) {
    *error = "unknown misbehaviour \"" + hostile + "\"";
    return false;
  }
  std::error_code ec;
  // The error_code form reports a folder that cannot be opened through `ec` instead of throwing.
  std::filesystem::directory_iterator it(root, ec);
  if (ec) {
    *error = "cannot read " + root.string() + ": " + ec.message();
    return false;
  }
  files_.clear();
  for (const auto& item : it) {
    // Subfolders are skipped, not searched.
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    files_.push_back({item.path().filename().string(), body.str(), TypeOf(item.path()), {}});
  }
  // Directory order is unspecified; sorting gives "mix" the same assignment on each run over the
  // same folder.
  std::sort(files_.begin(), files_.end(),
            [](const File& a, const File& b) { return a.name < b.name; });
  const std::string picture_mix[] = {"drip", "huge", "badimage"};
  const std::string text_mix[] = {"404", "loop", "huge"};
  std::size_t pictures = 0;
  std::size_t texts = 0;
  // Pictures and texts count separately. With a.png, b.txt, c.png and d.txt, "mix" gives drip,
  // 404, huge and loop.
  for (File& file : files_) {
    if (hostile != "mix") {
      file.hostile = hostile;
    } else if (IsPicture(file.type)) {
      file.hostile = picture_mix[pictures++ % 3];
    } else {
      file.hostile = text_mix[texts++ % 3];
    }
  }
  return true;
}

void PromoSite::Mount(httplib::Server& server) {
  // A game run opens several connections at once and keeps them open; hostile replies hold
  // a worker for as long as the client stays. Enough workers, and idle connections closed
  // soon, keep one slow reply from stalling every other.
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server.set_keep_alive_timeout(1);
  // One request per connection, so a worker is free again once its reply is out.
  server.set_keep_alive_max_count(1);
  // The web build's page runs in a browser, which lets it read another origin's reply only
  // when the reply says so; and a page that is cross-origin isolated needs the resource
  // policy as well. The files are public: any origin may read them.
  server.set_default_headers(
      {{"Access-Control-Allow-Origin", "*"}, {"Cross-Origin-Resource-Policy", "cross-origin"}});
  // The pattern takes a single path segment, and the name is only compared with the loaded list,
  // never opened as a path.
  server.Get(R"(/promo/([^/]+))",
             [this](const httplib::Request& request, httplib::Response& reply) {
               const std::string name = request.matches[1].str();
               const auto file = std::find_if(files_.begin(), files_.end(),
                                              [&name](const File& f) { return f.name == name; });
               if (file == files_.end()) {
                 reply.status = 404;
                 reply.set_content("<html><body>Not Found</body></html>", "text/html");
                 return;
               }
               Answer(*file, reply);
             });
}

// The streaming callbacks run after this returns, so they capture the site and not `file` or
// `reply`. The chain has no final else, as Load admits known kinds only.
void PromoSite::Answer(const File& file, httplib::Response& reply) {
  if (file.hostile.empty()) {
    reply.set_content(file.body, file.type);
  } else if (file.hostile == "drip") {
    // sink.done() is never called, so the reply ends only when a write fails or the site is
    // stopping. The pause also bounds how long a stop goes unnoticed.
    reply.set_chunked_content_provider(file.type, [this](std::size_t, httplib::DataSink& sink) {
      if (stopping_ || !sink.write("\x89", 1)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return true;
    });
  } else if (file.hostile == "huge") {
    reply.set_chunked_content_provider(file.type,
                                       [this](std::size_t offset, httplib::DataSink& sink) {
                                         // One shared 64 KiB block is sent again and again, so the
                                         // large reply needs no large buffer.
                                         static const std::string piece(64 * 1024, 'x');
                                         if (stopping_ || !sink.write(piece.data(), piece.size()))
                                           return false;
                                         // `offset` counts the bytes sent before this call. The
                                         // last piece starts at 1073676288 and reaches 1073741824,
                                         // so the reply is 16384 pieces long.
                                         if (offset + piece.size() >= kHugeBytes) sink.done();
                                         return true;
                                       });
  } else if (file.hostile == "404") {
    reply.status = 404;
    reply.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
  } else if (file.hostile == "badimage") {
    // The label says PNG while the body is HTML, so the mismatch shows only when the client
    // decodes it.
    reply.set_content("<html><body>This is not a picture</body></html>", "image/png");
  } else if (file.hostile == "loop") {
    // The target is the route that was just asked for, so a client that follows redirects comes
    // back until its own limit.
    reply.set_redirect("/promo/" + file.name);
  }
}

}  // namespace toybox::promo
