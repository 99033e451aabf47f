/*
 * Brings up EGL in a fixed ladder: display, configuration, context, surface, make current. The
 * first step that fails leaves its reason in why_ and returns with ok_ still false. Each handle
 * goes into its member as soon as it exists, so the destructor can release whatever a partial run
 * made.
 */
#include "support/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace tb::testing {

namespace {

// Matches whole words in a space-separated list; strstr alone would find "EGL_KHR_image" inside
// "EGL_KHR_image_base". A null list, which a failed eglQueryString returns, counts as lacking the
// extension. The name must not be empty, or p would never advance.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)); p += n) {
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

}  // namespace

EglContext::EglContext(Api api) {
  const bool desktop = api == Api::kDesktopCore;
  EGLDisplay display = EGL_NO_DISPLAY;
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (HasExtension(client, "EGL_MESA_platform_surfaceless")) {
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display) {
      display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
  }
  // Also reached when the surfaceless platform is advertised but yields no display.
  if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
    why_ = "no EGL display";
    return;
  }
  // Kept only once initialised, so the destructor never terminates a display that failed to start.
  display_ = display;
  const bool surfaceless =
      HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
  // A surface type of 0 asks for nothing; leaving the attribute out would default to window
  // support and could rule out every offscreen configuration.
  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE,
                                      desktop ? EGL_OPENGL_BIT : EGL_OPENGL_ES3_BIT,
                                      EGL_SURFACE_TYPE,
                                      surfaceless ? 0 : EGL_PBUFFER_BIT,
                                      EGL_RED_SIZE,
                                      8,
                                      EGL_GREEN_SIZE,
                                      8,
                                      EGL_BLUE_SIZE,
                                      8,
                                      EGL_NONE};
  EGLConfig config = nullptr;
  EGLint found = 0;
  // The call can succeed with no match, hence the check of found.
  if (!eglChooseConfig(display, config_attributes, &config, 1, &found) || found == 0) {
    why_ = desktop ? "no desktop OpenGL configuration" : "no OpenGL ES 3 configuration";
    return;
  }
  // eglCreateContext makes a context for the API bound at that moment, so this must come first.
  if (!eglBindAPI(desktop ? EGL_OPENGL_API : EGL_OPENGL_ES_API)) {
    why_ = desktop ? "no desktop OpenGL API" : "no OpenGL ES API";
    return;
  }
  const EGLint es_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                  EGL_NONE};
  const EGLint core_attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                    3,
                                    EGL_CONTEXT_MINOR_VERSION,
                                    3,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                    EGL_NONE};
  EGLContext context =
      eglCreateContext(display, config, EGL_NO_CONTEXT, desktop ? core_attributes : es_attributes);
  if (context == EGL_NO_CONTEXT) {
    why_ = desktop ? "no desktop OpenGL 3.3 core context" : "no OpenGL ES 3.0 context";
    return;
  }
  context_ = context;
  EGLSurface surface = EGL_NO_SURFACE;
  // With surfaceless support, surface stays EGL_NO_SURFACE and the context is made current without
  // one.
  if (!surfaceless) {
    const EGLint pbuffer[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, pbuffer);
    if (surface == EGL_NO_SURFACE) {
      why_ = "no pbuffer surface";
      return;
    }
    surface_ = surface;
  }
  if (!eglMakeCurrent(display, surface, surface, context)) {
    why_ = "the context could not be made current";
    return;
  }
  ok_ = true;
}

// Unbinds first, because destroying a context that is still current is deferred. The unbinding
// acts on the calling thread, so destroy the object on the thread that built it.
EglContext::~EglContext() {
  if (!display_) return;
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_) eglDestroySurface(display_, surface_);
  if (context_) eglDestroyContext(display_, context_);
  eglTerminate(display_);
}

}  // namespace tb::testing
