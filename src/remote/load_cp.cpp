/*
 * Runs a promotion tile from its first frame to the tap. Start hides the picture, then for picture
 * and link separately either takes what the shared entry holds or starts a sequence that fetches
 * it. Each sequence polls its request once a frame and writes the result back into the entry,
 * where OpenLink finds it at tap time.
 */
#include "remote/load_cp.h"

#include <utility>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "remote/cp_manager.h"
#include "remote/links.h"
#include "remote/promo_picture.h"
#include "remote/remote_request.h"
#include "remote/remote_text.h"

namespace toybox {
namespace {

constexpr const char* kRemoveAdsKey = "removeads";

}  // namespace

// The pointer leads into the holder's own table, so callers ask again after a wait instead of
// keeping it. The sign test comes before the cast to an unsigned index.
Links* LoadCp::Entry() const {
  cpManager* holder = cpManager::instance(world());
  if (!holder || CpID < 0 || static_cast<std::size_t>(CpID) >= holder->_links.size()) {
    return nullptr;
  }
  return &holder->_links[static_cast<std::size_t>(CpID)];
}

void LoadCp::Start() {
  if (world().prefs().GetInt(kRemoveAdsKey, 0) == 1) {
    object().SetActive(false);
    return;
  }
  // Hidden before any lookup, so each early return below leaves the tile without a picture.
  if (tb::RawImage* raw = YourRawImage.get()) world().SetEnabled(*raw, false);
  Links* entry = Entry();
  if (!entry) {
    cpManager* holder = cpManager::instance(world());
    world().log().Warning(holder ? "LoadCp: CpID " + std::to_string(CpID) +
                                       " is outside the table of " +
                                       std::to_string(holder->_links.size()) + " entries"
                                 : std::string("LoadCp: no live cpManager; the tile stays hidden"));
    return;
  }
  if (entry->CpTexture) {
    ShowPicture(entry->CpTexture);
  } else {
    StartSequence(GetTextureOnline());
  }
  // GetTextureOnline may have finished at once (no HTTP client): look the entry up again.
  entry = Entry();
  if (entry && entry->Link) {
    // Copies the link as it is now; a link fetched later goes to the entry only, so start_link()
    // stays empty then.
    link = entry->Link;
  } else if (entry) {
    StartSequence(GetTextOnline());
  }
}

// Without a YourRawImage there is nothing to show. The button and the first child are both
// optional.
void LoadCp::ShowPicture(const tb::AssetRef<tb::Texture>& picture) {
  tb::RawImage* raw = YourRawImage.get();
  if (!raw) return;
  raw->texture = picture.name();
  world().SetEnabled(*raw, true);
  tb::GameObject& shown = raw->object();
  if (auto* button = shown.GetComponent<tb::Button>()) button->interactable = true;
  if (tb::GameObject* first = shown.child(0)) first->SetActive(true);
}

// Start must have found an entry first, because the address is read from Entry() unchecked.
tb::Sequence LoadCp::GetTextureOnline() {
  RemoteRequest request = RemoteRequest::Image(world(), Entry()->ImageUrl);
  while (!request.done()) co_await tb::next_frame();
  if (!request.result().Done()) {
    world().log().Info("LoadCp: no picture for entry " + std::to_string(CpID) + ": " +
                       ForLog(request.Failure()));
    co_return;
  }
  const tb::AssetRef<tb::Texture> picture =
      StorePicture(world(), std::move(request.result().image));
  // Frames have passed since the request went out, so the entry is looked up anew; if it is gone,
  // this tile still shows its picture.
  if (Links* entry = Entry()) entry->CpTexture = picture;
  ShowPicture(picture);
}

tb::Sequence LoadCp::GetTextOnline() {
  RemoteRequest request = RemoteRequest::Text(world(), Entry()->TextUrl);
  while (!request.done()) co_await tb::next_frame();
  if (!request.result().Done()) {
    world().log().Info("LoadCp: no link for entry " + std::to_string(CpID) + ": " +
                       ForLog(request.Failure()));
    co_return;
  }
  world().log().Info(ForLog(request.result().body));
  // Moving the body empties the reply, so the log line has to come first. White space is kept here
  // and trimmed in OpenLink.
  if (Links* entry = Entry()) entry->Link = std::move(request.result().body);
}

void LoadCp::OpenLink() {
  Links* entry = Entry();
  const std::optional<std::string> target = entry ? entry->Link : std::nullopt;
  // A missing link is logged as an empty one, before the return below.
  world().log().Info("link is " + ForLog(target.value_or(std::string())));
  if (!target) return;
  if (!world().system().OpenUrl(TrimAddress(*target))) {
    world().log().Warning("LoadCp: \"" + ForLog(*target) +
                          "\" is not an http, https or store address; not opened");
  }
}

void LoadCp::Register(tb::ComponentRegistry& r) {
  r.Add<LoadCp>(kTypeName)
      .Field("CpID", &LoadCp::CpID)
      .Field("YourRawImage", &LoadCp::YourRawImage)
      .Command("OpenLink", &LoadCp::OpenLink);
}

}  // namespace toybox
