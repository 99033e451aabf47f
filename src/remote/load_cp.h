// A cross-promotion tile: a picture button showing entry `CpID` of the live holder's table
// (cpManager::_links); a tap opens the entry's target address.
//
// States: removed (the saved "removeads" is 1: the tile's object is switched off and sends
// nothing), waiting (picture hidden) and showing (picture, button interactable, the picture
// object's first child switched on). A tile uses what the holder already has and fetches
// what is still missing itself, storing it into the shared entry for every other tile.
// Without a live holder, or with a CpID outside its table, the tile stays hidden.
//
// A picture or link is taken only from a 2xx reply. OpenLink reads the shared entry at tap
// time and opens only http, https and store addresses (SystemServices::OpenUrl).
#pragma once

#include <optional>
#include <string>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/sequence.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

struct Links;

class LoadCp : public tb::Component {
 public:
  static constexpr const char* kTypeName = "LoadCp";
  static void Register(tb::ComponentRegistry& r);

  std::int32_t CpID = 0;               // index of the tile's entry in the holder's table
  tb::Ref<tb::RawImage> YourRawImage;  // the picture; its object carries the tile's button

  // Opens the entry's target address; nothing when the entry has no link yet.
  void OpenLink();

  // The link the entry held when the tile started (none when it had none).
  const std::optional<std::string>& start_link() const { return link; }

 protected:
  void Start() override;

 private:
  // The tile's entry in the live holder's table; null without one.
  Links* Entry() const;
  void ShowPicture(const tb::AssetRef<tb::Texture>& picture);
  tb::Sequence GetTextureOnline();
  tb::Sequence GetTextOnline();

  std::optional<std::string> link;
};

}  // namespace toybox
