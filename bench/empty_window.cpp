// The yardstick for the window's start-up: an empty window of the same kind as the game's
// (an OpenGL ES 3.0 context, else desktop core 3.3, double-buffered, no depth), one cleared
// frame presented, then quit. Timed and measured beside `toybox --frames 1` as a whole
// command, so both pay the same process start, display connection and driver load.
#include <SDL.h>
#include <SDL_opengles2.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  int width = 360, height = 640;
  if (argc > 2) {
    width = std::atoi(argv[1]);
    height = std::atoi(argv[2]);
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "empty_window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_Window* window = SDL_CreateWindow("empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_OPENGL);
  if (!window) {
    std::fprintf(stderr, "empty_window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  const int attempts[][3] = {{SDL_GL_CONTEXT_PROFILE_ES, 3, 0},
                             {SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}};
  SDL_GLContext context = nullptr;
  for (const auto& a : attempts) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a[0]);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a[1]);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a[2]);
    if ((context = SDL_GL_CreateContext(window))) break;
  }
  if (!context) {
    std::fprintf(stderr, "empty_window: no GL context: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  SDL_GL_MakeCurrent(window, context);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
