// Where the game keeps its saved preferences when not told otherwise.
#pragma once

#include <string>

namespace tb {

// $XDG_DATA_HOME/toybox/prefs.sqlite, else $HOME/.local/share/toybox/prefs.sqlite. A relative
// XDG_DATA_HOME is ignored, as the XDG base directory rules ask. Empty when neither variable
// gives a place; SqlitePrefsStore then keeps the values in memory.
std::string DefaultPrefsPath();

}  // namespace tb
