// A test world wired for remote content: an HTTP client reached through the world's port,
// polled before each step as the program's session does, and builders for a holder and
// its tiles.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui.h"
#include "remote/cp_manager.h"
#include "remote/links.h"
#include "remote/load_cp.h"
#include "services/http/http_client.h"
#include "support/test_world.h"

namespace toybox::testing {

// An entry whose addresses are "<base><name>.png" and "<base><name>.txt".
Links Entry(const std::string& name, const std::string& base = "http://promo.test/");

// A small picture of one colour.
tb::HttpImage Picture(int width, int height, std::uint8_t shade);

struct Tile {
  LoadCp* tile = nullptr;
  tb::RawImage* raw = nullptr;
  tb::Button* button = nullptr;
  tb::GameObject* badge = nullptr;  // the picture object's first child

  bool showing() const { return raw->enabled() && badge->active_self() && button->interactable; }
};

class RemoteWorld {
 public:
  // `http` must outlive this world.
  explicit RemoteWorld(tb::HttpClient& http, std::string base = {});

  cpManager& AddHolder(std::vector<Links> links, bool status_texts = false);
  // A tile as the scenes hold one: picture, button (not interactable) and a hidden badge.
  Tile AddTile(int id, const std::string& name = "Tile");

  void Frame();
  void Frames(int n);
  // Steps frames (a millisecond apart in real time, for replies from real servers) until
  // `done` holds; false when the deadline passes first.
  bool FramesUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(20));

  cpManager* holder() { return cpManager::instance(t.world); }
  bool Logged(const std::string& part);

  tb::HttpClient& http;
  tb::testing::TestWorld t;
};

}  // namespace toybox::testing
