// The browser build's program: reads the page's address for options, opens the session on
// the packed content and plays it on the page's canvas, one frame per animation frame.
//
// Address parameters (all optional): seed=N, scene=NAME, trace=1 (the trace into
// Module.toyboxPage.trace; trace=echo also prints it on the console), objects=1 (object
// lines in the trace), frames=1 (a "frame" line per frame), prefs=PREFIX (localStorage
// prefix, default "toybox"; prefs= keeps them in memory), offline=1, remote=BASE (where
// relative web addresses point; default: this page's own folder, where the promo files are
// shipped; only the page's own origin or one the build lists, see page_remote.h),
// audience=children|mixed|general (who plays; a page's address may only raise the families
// treatment the build plays with, never lower it), collector=URL (upload analytics there;
// default: the content's setting; the collector must allow this page's origin).
#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/content.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "frontend/render/ad_presenter.h"
#include "frontend/web/browser_page.h"
#include "frontend/web/console_stream.h"
#include "register_game.h"
#include "runtime/front_end.h"
#include "runtime/page_remote.h"
#include "runtime/script.h"
#include "runtime/session.h"

namespace {

namespace fe = tb::frontend;
namespace rt = toybox::runtime;

// Where the page packs things (index.html's data file).
constexpr const char* kContentRoot = "/content";
constexpr const char* kCanvas = "#canvas";

// The address's parameters as a JSON object of texts, and the page's folder.
// clang-format off
EM_JS(char*, tb_page_params, (), {
  var out = {};
  new URLSearchParams(location.search).forEach(function(v, k) { out[k] = v; });
  var base = location.href.split(/[?#]/)[0];
  out["@base"] = base.substring(0, base.lastIndexOf("/") + 1);
  var text = JSON.stringify(out);
  var size = lengthBytesUTF8(text) + 1;
  var p = _malloc(size);
  stringToUTF8(text, p, size);
  return p;
});
// clang-format on

// The content files the page is still fetching (its second package), as a JSON list of
// names under the content root ("scenes/Gameplay.json").
// clang-format off
EM_JS(char*, tb_page_arriving, (), {
  var text = JSON.stringify(Module.toyboxArriving ? Module.toyboxArriving() : []);
  var size = lengthBytesUTF8(text) + 1;
  var p = _malloc(size);
  stringToUTF8(text, p, size);
  return p;
});
// clang-format on

// clang-format off
EM_JS(void, tb_page_failed, (const char* why), {
  var text = UTF8ToString(why);
  console.error(text);
  if (Module.toyboxFailed) Module.toyboxFailed(text);
});
// clang-format on

// clang-format off
EM_JS(void, tb_page_warn, (const char* why), {
  console.warn(UTF8ToString(why));
});
// clang-format on

// Promo servers of other origins this build may be pointed at (TOYBOX_WEB_REMOTES, comma
// separated, set when the build is configured); none by default.
std::vector<std::string> BuildRemotes() {
  std::vector<std::string> out;
#ifdef TOYBOX_WEB_REMOTES
  const std::string list = TOYBOX_WEB_REMOTES;
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start) out.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
#endif
  return out;
}

struct Page {
  rt::Options options;
  rt::Session::Ahead ahead;  // until the session opens
  int context = 0;           // the canvas's WebGL context, until the page takes it
  fe::ConsoleStream trace{fe::ConsoleBuffer::Sink::kTrace};
  fe::ConsoleStream log{fe::ConsoleBuffer::Sink::kLog};
  std::shared_ptr<fe::AdPresenter> ads = std::make_shared<fe::AdPresenter>();
  std::unique_ptr<rt::Session> session;
  std::unique_ptr<fe::BrowserPage> page;
};

Page* g_page = nullptr;

rt::Options OptionsFromAddress(const nlohmann::json& p) {
  rt::Options o;
  o.content = kContentRoot;
  o.prefs = "toybox";
  o.remote_base = p.value("@base", std::string());
  auto text = [&p](const char* key) { return p.value(key, std::string()); };
  if (p.contains("seed")) {
    char* end = nullptr;
    const unsigned long seed = std::strtoul(text("seed").c_str(), &end, 10);
    if (end && *end == '\0') o.seed = static_cast<std::uint32_t>(seed);
  }
  o.scene = text("scene");
  if (p.contains("prefs")) o.prefs = text("prefs");
  if (p.contains("remote")) {
    std::string refused;
    o.remote_base = rt::PageRemote(text("remote"), o.remote_base, BuildRemotes(), &refused);
    if (!refused.empty()) tb_page_warn(refused.c_str());
  }
  o.offline = text("offline") == "1";
  if (p.contains("audience")) {
    o.audience = text("audience");
    o.audience_may_only_raise = true;
  }
  if (p.contains("collector")) {
    const std::string c = text("collector");
    if (c.empty() || c.starts_with("http://") || c.starts_with("https://")) o.collector = c;
  }
  if (text("trace") == "1" || text("trace") == "echo") o.trace = "-";
  o.trace_objects = text("objects") == "1";
  o.trace_frames = text("frames") == "1";
  return o;
}

EM_BOOL OnFrame(double now_ms, void*) {
  if (g_page && g_page->page) g_page->page->Frame(now_ms);
  return EM_TRUE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (g_page && g_page->page) g_page->page->SetHidden(e->hidden != 0);
  return EM_FALSE;
}

// Start-up runs as a chain of the browser's tasks rather than one, each scheduling the next:
// main (the address read), the component types registered, the content read, the session
// opened, its start, the WebGL context, the renderer, then the canvas laid out and the frame
// loop. In between the
// page paints and takes input, and no single task holds the main thread for long (the one
// before main, the wasm made ready and the content unpacked, is long enough on its own).
void Next(void (*task)(void*)) {
  emscripten_set_immediate(task, nullptr);  // a task of its own, without a timer's delay
}

void StartFrames(void*) {
  g_page->page->LayOut();
  emscripten_request_animation_frame_loop(&OnFrame, nullptr);
}

void OpenCanvas(void*) {
  std::string error;
  g_page->page =
      fe::BrowserPage::Open(*g_page->session, g_page->ads, kCanvas, g_page->context, &error);
  if (!g_page->page) {
    tb_page_failed(error.c_str());
    return;
  }
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, &OnVisibility);
  Next(&StartFrames);
}

void MakeContext(void*) {
  std::string error;
  g_page->context = fe::BrowserPage::MakeContext(kCanvas, &error);
  if (g_page->context <= 0) {
    tb_page_failed(error.c_str());
    return;
  }
  Next(&OpenCanvas);
}

void StartSession(void*) {
  g_page->session->Start();
  Next(&MakeContext);
}

void OpenSession(void*) {
  rt::Session::Setup setup;
  setup.register_types = toybox::RegisterGame;
  setup.overlay = g_page->ads;
  // The ads a player sees and closes by hand, as in the window.
  setup.default_ads = std::string(kContentRoot) + "/" + rt::kWindowAds;
  setup.out = &g_page->trace;
  setup.err = &g_page->log;
  std::string error;
  g_page->session =
      rt::Session::Open(g_page->options, rt::Script{}, setup, std::move(g_page->ahead), &error);
  if (!g_page->session) {
    tb_page_failed(error.c_str());
    return;
  }
  Next(&StartSession);
}

void ReadContent(void*) {
  std::string error;
  g_page->ahead.content = tb::Content::Load(kContentRoot, *g_page->ahead.registry, &error);
  if (!g_page->ahead.content) {
    tb_page_failed(error.c_str());
    return;
  }
  // The toys' scenes come after the first frame: a load of one before they are here waits.
  char* arriving = tb_page_arriving();
  const nlohmann::json later = nlohmann::json::parse(arriving, nullptr, false);
  std::free(arriving);
  std::vector<std::string> files;
  if (later.is_array()) {
    for (const auto& f : later) {
      if (f.is_string()) files.push_back(f.get<std::string>());
    }
  }
  g_page->ahead.content->SetArriving(std::move(files));
  Next(&OpenSession);
}

void RegisterTypes(void*) {
  g_page->ahead.registry = std::make_unique<tb::ComponentRegistry>();
  toybox::RegisterGame(*g_page->ahead.registry);
  Next(&ReadContent);
}

}  // namespace

// The page's calls into the game (index.html).
extern "C" {

// The AudioContext runs (after the first touch) at `rate`.
EMSCRIPTEN_KEEPALIVE void toybox_audio_started(int rate) {
  if (g_page && g_page->page) g_page->page->audio().Started(rate);
}

// Fills `out` with `frames` interleaved stereo frames of the game's sound.
EMSCRIPTEN_KEEPALIVE void toybox_audio_pull(float* out, int frames) {
  if (g_page && g_page->page) {
    g_page->page->audio().Pull(out, frames);
  } else {
    for (int i = 0; i < 2 * frames; ++i) out[i] = 0.0f;
  }
}

// The page's second content package is unpacked: every file said to be arriving is here.
EMSCRIPTEN_KEEPALIVE void toybox_content_arrived() {
  if (!g_page) return;
  if (g_page->session) {
    g_page->session->content().AllArrived();
  } else if (g_page->ahead.content) {
    g_page->ahead.content->AllArrived();
  }
}

// The page holds its "turn your phone" picture over the game (1) or has taken it away (0).
EMSCRIPTEN_KEEPALIVE void toybox_turned(int turned) {
  if (g_page && g_page->page) g_page->page->SetTurned(turned != 0);
}

// Script steps (the script format) to run from now on; answers 0, or 1 with the reason on
// the console when the text is not a script.
EMSCRIPTEN_KEEPALIVE int toybox_queue(const char* steps) {
  if (!g_page || !g_page->session) return 1;
  std::string error;
  auto script = rt::ParseScript(steps, &error);
  if (!script) {
    g_page->session->world().log().Error("script: " + error);
    return 1;
  }
  g_page->session->Queue(std::move(*script));
  return 0;
}

}  // extern "C"

int main() {
  g_page = new Page();  // lives as long as the page
  char* raw = tb_page_params();
  const nlohmann::json params = nlohmann::json::parse(raw, nullptr, false);
  std::free(raw);
  if (params.value("trace", std::string()) == "echo") {
    EM_ASM({ (Module.toyboxPage || (Module.toyboxPage = {})).echoTrace = true; });
  }
  g_page->options = OptionsFromAddress(params.is_object() ? params : nlohmann::json::object());

  Next(&RegisterTypes);
  return 0;
}
