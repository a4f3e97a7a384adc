// The shared X connection and GLX pbuffer context of a test process, and the renderer resets.
#include "GLTestContext.h"

#include "Files/Function/Function_Graphics.h"

#include <GL/glx.h>

namespace gltest {

namespace {

// Mesa's software GL presents a flushed or released pbuffer through MIT-SHM PutImage, which the
// server refuses for a pbuffer; only that refusal is ignored. The opcode is looked up
// beforehand: a handler may not talk to the server.
constexpr int kShmPutImage = 3;
int (*s_defaultXErrorHandler)(Display*, XErrorEvent*) = nullptr;
int s_shmOpcode = -1;

int IgnoreShmPutImage(Display* display, XErrorEvent* error)
{
    if (s_shmOpcode >= 0 && error->request_code == s_shmOpcode && error->minor_code == kShmPutImage) return 0;
    return s_defaultXErrorHandler ? s_defaultXErrorHandler(display, error) : 0;
}

struct Context {
    GLXPbuffer pbuffer = 0;
    GLXContext context = nullptr;
    bool tried = false;
};

Context& TheContext()
{
    static Context c;
    return c;
}

// The pbuffer and its context on the shared connection, made once; null context on failure.
void CreateContext(Context& c)
{
    c.tried = true;
    Display* display = SharedDisplay();
    if (!display) return;
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 8,
                              GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 24,
                              GLX_STENCIL_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs || count == 0) {
        if (configs) XFree(configs);
        return;
    }
    const int size[] = {GLX_PBUFFER_WIDTH, kSize, GLX_PBUFFER_HEIGHT, kSize, None};
    c.pbuffer = glXCreatePbuffer(display, configs[0], size);
    c.context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    XFree(configs);
}

} // namespace

Display* SharedDisplay()
{
    // Held for the whole run: an X server resets when its last client leaves.
    static Display* display = [] {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return d;
        int event = 0, error = 0;
        if (!XQueryExtension(d, "MIT-SHM", &s_shmOpcode, &event, &error)) s_shmOpcode = -1;
        s_defaultXErrorHandler = XSetErrorHandler(&IgnoreShmPutImage);
        return d;
    }();
    return display;
}

bool MakeContext()
{
    Context& c = TheContext();
    if (!c.tried) CreateContext(c);
    if (!c.context) return false;
    if (glXGetCurrentContext() == c.context) return true;
    return glXMakeContextCurrent(SharedDisplay(), c.pbuffer, c.pbuffer, c.context);
}

void ReleaseContext()
{
    if (glXGetCurrentContext()) glXMakeContextCurrent(glXGetCurrentDisplay(), None, None, nullptr);
}

bool AttachDevice()
{
    if (!MakeContext()) return false;
    g_GLDeviceInitialised = true;
    RenderState_Init();
    glActiveTexture(GL_TEXTURE0);
    g_ActiveTextureStage = 0;
    for (TextureStage& s : g_TextureStages) s = TextureStage {};
    InitDefaultTexture();
    return true;
}

void DetachDevice()
{
    FreeDefaultTexture();
    g_GLDeviceInitialised = false;
}

void ResetRenderer(const RendererReset& reset)
{
    g_WindowWidth = g_WindowHeight = kSize;
    g_ScreenWidth2D = g_ScreenHeight2D = kSize;
    RenderTargetOrientation = 1;
    if (reset.resetTargets) RenderTarget_Reset();
    CompileBuiltinShaders();
    if (reset.growBatch) AllocVertices(PR_TriangleList, nullptr, 36, 1024);
    ResetBatch();
    g_BaseTextureStage = 0;
    RenderState_ForceAll();
    if (reset.nearestTexels) SetTextureInterpolation(false);
    if (reset.view == View::ClipSpace) {
        for (Matrix4& m : g_Matrices) Matrix_Identity(&m);
        ++g_MatrixChangeCounter;
        SetGLViewport(0, 0, kSize, kSize);
    } else {
        Matrix4 identity;
        Matrix_Identity(&identity);
        SetMatrix(MATRIX_WORLD, &identity);
        SetViewport(0, 0, kSize, kSize);
        SetupView2D(0, 0, kSize, kSize, 0);
    }
    g_DrawDepth = 0;
}

void ClearTarget(bool scissorAfter)
{
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (scissorAfter) glEnable(GL_SCISSOR_TEST);
}

uint32_t ReadPixel(int x, int y)
{
    FlushBatch();
    uint32_t p = 0;
    glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

void FlushAndClear()
{
    FlushBatch();
    ClearTarget();
}

void StartDrawing(const RendererReset& reset)
{
    ResetRenderer(reset);
    g_CullRect = {0, 0, kSize, kSize};
    g_CullRectDirty = false;
    g_NoCull = false;
    CornerIdFlag = false;
    SetDrawAlpha(1);
    ClearTarget();
    FlushBatch();
}

void ExpectPixels(const std::string& where, std::initializer_list<std::tuple<int, int, uint32_t>> pixels)
{
    for (const auto& [x, y, colour] : pixels)
        EXPECT_EQ(ReadPixel(x, y), colour) << where << " at (" << x << ", " << y << ")";
}

} // namespace gltest
