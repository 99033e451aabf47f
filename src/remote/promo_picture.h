// Downloaded pictures as texture assets of the world.
#pragma once

#include "engine/assets.h"
#include "engine/world.h"
#include "services/http/http_client.h"

namespace toybox {

// Makes a run-time texture of the picture, under a name of its own ("promo picture 3"), so
// that a later download never changes a picture already shown. Answers a reference to it.
tb::AssetRef<tb::Texture> StorePicture(tb::World& world, tb::HttpImage image);

}  // namespace toybox
