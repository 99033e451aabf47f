/*
 * Builds the entries, pictures, holders and tiles that remote-content tests need, and drives their
 * world by hand. The constructor installs the client as the world's port, and from then on nothing
 * moves until a test asks for frames. Both multi-frame helpers go through Frame, so the client is
 * polled before every step they make. Builders only set fields; a test may still change them until
 * it runs the next frame.
 */
#include "remote/remote_world.h"

#include <thread>

#include "engine/object.h"
#include "services/http/http_port.h"

namespace toybox::testing {

Links Entry(const std::string& name, const std::string& base) {
  Links links;
  links.name = name;
  links.TextUrl = base + name + ".txt";
  links.ImageUrl = base + name + ".png";
  return links;
}

tb::HttpImage Picture(int width, int height, std::uint8_t shade) {
  tb::HttpImage image;
  image.width = width;
  image.height = height;
  // Four bytes per pixel, alpha included, all set to the shade: a 2 by 3 picture gets 24 bytes.
  // The cast comes first so that the product is not computed in int.
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4, shade);
  return image;
}

RemoteWorld::RemoteWorld(tb::HttpClient& client, std::string base) : http(client) {
  tb::HttpPort::Install(t.world, http, std::move(base));
}

cpManager& RemoteWorld::AddHolder(std::vector<Links> links, bool status_texts) {
  tb::GameObject& object = t.world.CreateObject("cpManager");
  auto* holder = object.AddComponent<cpManager>();
  holder->_links = std::move(links);
  holder->isAdBackendCall = status_texts;
  holder->AdsStatusLink = "http://promo.test/ads-status.txt";
  holder->bannerAdLink = "http://promo.test/banner-status.txt";
  return *holder;
}

Tile RemoteWorld::AddTile(int id, const std::string& name) {
  tb::GameObject& object = t.world.CreateObject(name);
  Tile tile;
  object.AddComponent<tb::RectTransform>();
  tile.raw = object.AddComponent<tb::RawImage>();
  tile.button = object.AddComponent<tb::Button>();
  // With this and the hidden badge, showing() starts out false and turns true only through later
  // work on the tile.
  tile.button->interactable = false;
  tile.badge = &t.world.CreateObject(name + " badge", &object);
  tile.badge->SetActive(false);
  tile.tile = object.AddComponent<LoadCp>();
  tile.tile->CpID = id;
  tile.tile->YourRawImage = tile.raw;
  return tile;
}

void RemoteWorld::Frame() {
  http.Poll();
  t.world.Step(tb::testing::TestWorld::kStep);
}

void RemoteWorld::Frames(int n) {
  for (int i = 0; i < n; ++i) Frame();
}

bool RemoteWorld::FramesUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // The condition is tested before the clock, so one that already holds steps no frame, and one
  // met by the last frame still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool RemoteWorld::Logged(const std::string& part) {
  for (const std::string& line : t.world.log().lines()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace toybox::testing
