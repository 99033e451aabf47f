// The sound device opens beside the window: the mixer is attached once it is open, and when
// there is no sound at all the run goes on silently, with one line saying why and SDL's
// audio shut down again (nothing left for quitting to wait on).
#include "frontend/sdl/sdl_audio_output.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "frontend/sdl/scoped_sdl_hint.h"
#include "support/scoped_env.h"

namespace tb::frontend {
namespace {

// Polls until the output settles (the opening is bounded by SDL's own start-up).
bool Settle(SdlAudioOutput& out, AudioMixer& mixer, Log& log) {
  for (int i = 0; i < 2000; ++i) {
    if (out.Poll(mixer, log)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The audio driver a test asks for, whatever the caller's SDL_AUDIODRIVER says; SDL's audio
// is stopped again afterwards, however the test ended, so that the next one finds it stopped.
struct Driver {
  explicit Driver(const char* name) : hint(SDL_HINT_AUDIODRIVER, name) {}
  ~Driver() {
    if (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  testing::ScopedSdlHint hint;
};

// A mixer and a log whose lines are kept.
struct Listener {
  Listener() {
    log.SetStderr(false);
    log.AddSink([this](LogLevel, std::string_view text) { lines.emplace_back(text); });
  }
  AudioMixer mixer;
  Log log;
  std::vector<std::string> lines;
};

TEST(SdlAudioOutput, AttachesTheDeviceOnceOpenAndDetachesOnClose) {
  Driver driver("dummy");
  ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  Listener l;
  {
    SdlAudioOutput out;
    EXPECT_FALSE(out.Poll(l.mixer, l.log));  // not asked to open yet
    out.Open();
    ASSERT_TRUE(Settle(out, l.mixer, l.log));
    EXPECT_TRUE(l.mixer.has_device());
    EXPECT_TRUE(l.lines.empty());
    out.Close();
    EXPECT_FALSE(l.mixer.has_device());
  }
}

TEST(SdlAudioOutput, WithoutSoundPlaysSilentlyAndStopsSdlAudio) {
  // No driver at all, and a driver that starts but whose device cannot open (SDL's file
  // writer aimed at a folder that is not there).
  testing::ScopedEnv file("SDL_DISKAUDIOFILE", "/no/such/folder/toybox-sound.raw");
  for (const char* name : {"no-such-driver", "disk"}) {
    SCOPED_TRACE(name);
    Driver driver(name);
    Listener l;
    SdlAudioOutput out;
    out.Open();
    ASSERT_TRUE(Settle(out, l.mixer, l.log));
    EXPECT_FALSE(l.mixer.has_device());
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_NE(l.lines[0].find("playing silently"), std::string::npos) << l.lines[0];
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // Settled once: nothing more is said.
    EXPECT_TRUE(out.Poll(l.mixer, l.log));
    EXPECT_EQ(l.lines.size(), 1u);
  }
}

TEST(SdlAudioOutput, ReadsTheKernelsListOfSoundCards) {
  EXPECT_FALSE(ListsASoundCard(""));
  EXPECT_FALSE(ListsASoundCard("--- no soundcards ---\n"));
  EXPECT_TRUE(
      ListsASoundCard(" 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                      "                      HDA Intel PCH at 0xf7f10000 irq 32\n"));
  EXPECT_TRUE(ListsASoundCard("--- header ---\n 1 [USB ]: USB-Audio - Headset\n"));
}

}  // namespace
}  // namespace tb::frontend
