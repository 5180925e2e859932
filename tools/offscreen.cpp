// SPDX-License-Identifier: MIT
#include "offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

EGLDisplay display = EGL_NO_DISPLAY;
EGLContext context = EGL_NO_CONTEXT;
EGLSurface surface = EGL_NO_SURFACE;

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += length)
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
    return false;
}

template <typename Function>
Function lookUp(const char* name) {
    return reinterpret_cast<Function>(eglGetProcAddress(name));
}

bool initialize(EGLDisplay candidate) {
    if (candidate == EGL_NO_DISPLAY) return false;
    EGLint major, minor;
    if (eglInitialize(candidate, &major, &minor)) {
        display = candidate;
        return true;
    }
    return false;
}

/// A GPU's own EGL device: Mesa's software device is left to the surfaceless platform, and
/// LIBGL_ALWAYS_SOFTWARE, Mesa's switch, keeps to it.
bool openGpuDevice(const char* clientExtensions) {
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (software && *software && std::strcmp(software, "0") != 0) return false;
    if (!hasExtension(clientExtensions, "EGL_EXT_device_enumeration") ||
        !hasExtension(clientExtensions, "EGL_EXT_platform_device"))
        return false;
    const auto queryDevices = lookUp<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
    const auto queryDeviceString =
        lookUp<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
    const auto platformDisplay =
        lookUp<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    EGLint count = 0;
    if (!queryDevices || !queryDeviceString || !platformDisplay ||
        !queryDevices(0, nullptr, &count))
        return false;
    std::vector<EGLDeviceEXT> devices(size_t(count > 0 ? count : 0));
    if (count <= 0 || !queryDevices(count, devices.data(), &count)) return false;
    for (EGLDeviceEXT device : devices) {
        const char* extensions = queryDeviceString(device, EGL_EXTENSIONS);
        if (hasExtension(extensions, "EGL_MESA_device_software")) continue;
        if (initialize(platformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr))) return true;
    }
    return false;
}

bool openSurfaceless(const char* clientExtensions) {
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) return false;
    const auto platformDisplay =
        lookUp<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    return platformDisplay &&
           initialize(platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
}

/// The viewer's window under Mesa's software GLX: red, green and blue of 8 bits, no alpha, a
/// 32-bit depth buffer, no stencil, no multisampling; 24 bits of depth where there are no 32
/// (a GPU may have none).
EGLConfig windowConfig() {
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_PBUFFER_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_DEPTH_SIZE,
                             24,
                             EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count < 1) return nullptr;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglChooseConfig(display, wanted, configs.data(), count, &count)) return nullptr;
    for (EGLint depthBits : {32, 24})
        for (EGLConfig c : configs) {
            const auto get = [&](EGLint attribute) {
                EGLint value = -1;
                eglGetConfigAttrib(display, c, attribute, &value);
                return value;
            };
            if (get(EGL_RED_SIZE) == 8 && get(EGL_GREEN_SIZE) == 8 && get(EGL_BLUE_SIZE) == 8 &&
                get(EGL_ALPHA_SIZE) == 0 && get(EGL_DEPTH_SIZE) == depthBits &&
                get(EGL_STENCIL_SIZE) == 0 && get(EGL_SAMPLES) == 0)
                return c;
        }
    return nullptr;
}

std::string makeContext(int width, int height) {
    if (!eglBindAPI(EGL_OPENGL_API)) return "its EGL display draws no desktop OpenGL";
    const EGLConfig config = windowConfig();
    if (!config) return "its EGL display has no 24-bit RGB configuration with depth";
    // A pbuffer rather than a framebuffer object: GL draws into a surface of the window
    // system's as into the window, rows from the top, and so rounds every edge as it does
    // there; into a framebuffer object a few pixels came out otherwise.
    const EGLint size[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, size);
    if (surface == EGL_NO_SURFACE)
        return "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
               " surface on EGL";
    // No version asked for: the compatibility profile, in which the viewer's fixed-function
    // calls work.
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return "cannot make an OpenGL context on EGL";
    if (!eglMakeCurrent(display, surface, surface, context))
        return "cannot make the OpenGL context on EGL current";
    return "";
}

}  // namespace

std::string openOffscreen(int width, int height) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!openGpuDevice(clientExtensions) && !openSurfaceless(clientExtensions))
        return "cannot draw: no EGL display can be made (is the libegl-mesa0 package "
               "installed?)";
    const std::string error = makeContext(width, height);
    if (!error.empty()) {
        closeOffscreen();
        return "cannot draw: " + error;
    }
    return "";
}

void closeOffscreen() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    eglTerminate(display);
    display = EGL_NO_DISPLAY;
    context = EGL_NO_CONTEXT;
    surface = EGL_NO_SURFACE;
}
