// The GLX pbuffer context of the GL tests (kept apart: Xlib's macros clash with the test framework).
#include <GL/glx.h>

namespace gltest {

namespace {

// Mesa's software GL presents a flushed pbuffer through MIT-SHM PutImage, which the server
// refuses for a pbuffer; only that refusal is ignored, every other X error still ends the run.
int (*s_defaultXErrorHandler)(Display*, XErrorEvent*) = nullptr;
int s_shmOpcode = -1;
int IgnoreShmPutImage(Display* display, XErrorEvent* error)
{
    if (s_shmOpcode >= 0 && error->request_code == s_shmOpcode && error->minor_code == 3) return 0;
    return s_defaultXErrorHandler ? s_defaultXErrorHandler(display, error) : 0;
}

} // namespace

bool MakeContext()
{
    static int state = 0; // 0 untried, 1 ready, 2 failed
    if (state) return state == 1;
    state = 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int event = 0, first = 0;
    if (!XQueryExtension(display, "MIT-SHM", &s_shmOpcode, &event, &first)) s_shmOpcode = -1;
    s_defaultXErrorHandler = XSetErrorHandler(&IgnoreShmPutImage);
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 8,
                              GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 24,
                              GLX_STENCIL_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs || count == 0) return false;
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 64, GLX_PBUFFER_HEIGHT, 64, None};
    GLXPbuffer pbuffer = glXCreatePbuffer(display, configs[0], pbufferAttributes);
    GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    XFree(configs);
    if (!context || !glXMakeContextCurrent(display, pbuffer, pbuffer, context)) return false;
    state = 1;
    return true;
}

} // namespace gltest
