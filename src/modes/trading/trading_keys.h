// Names the trading duel shares between its components: the saved keys of the progress
// store, the hands' tags and the tags of the three gesture objects.
#pragma once

namespace toybox::trading {

// Saved keys (all integers; an absent key reads as 0).
inline constexpr const char* kLevelKey = "level";  // trading level, counted from 0
inline constexpr const char* kCountKey = "count";
inline constexpr const char* kCoinKey = "coin";
inline constexpr const char* kPlayerCounterKey = "playerCounter";
inline constexpr const char* kFirstTimeKey = "firsttime";  // present once the store is set up
inline constexpr const char* kPourcentageKey = "pourcentage";
inline constexpr const char* kActivSkinKey = "activSkin";
inline constexpr const char* kSkinKeyPrefix = "skin";  // followed by the skin number
inline constexpr const char* kMenuKey = "menu";
// The pop-it key that LevelToLoad reads as a scene-list position.
inline constexpr const char* kSceneLevelKey = "Level";

inline constexpr int kSkinCount = 9;  // skins 0 to 8

// Tags.
inline constexpr const char* kPlayerHandTag = "myhand";
inline constexpr const char* kComputerHandTag = "enem";
inline constexpr const char* kAddTag = "add";
inline constexpr const char* kDealTag = "deal";
inline constexpr const char* kEndTag = "end";

}  // namespace toybox::trading
