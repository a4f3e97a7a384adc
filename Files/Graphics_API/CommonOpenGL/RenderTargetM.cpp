// Render targets: texture frame buffers, the render-target stack with extra colour attachments,
// and the orientation of drawing into textures.
#define GL_GLEXT_PROTOTYPES 1
#include "Files/Graphics_API/CommonOpenGL/RenderTargetM.h"

#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Linux/Linux_Window.h"
#include "Platform/Console.h"

#include <GL/gl.h>
#include <GL/glext.h>

int32_t RenderTargetOrientation = 1;

namespace {

RenderTargetEntry s_stack[kRenderTargetStackSize];
int32_t s_depth = 0;
bool s_initialised = false;
bool s_queried = false;                 // the GL limits below have been read
int32_t s_maxAttachments = kRenderTargetMaxAttachments;
GLint s_windowDrawBuffer = GL_BACK;
int32_t s_currentWidth = 0, s_currentHeight = 0;
// Call site of the last frame-buffer bind, printed when a bind is asked for no frame buffer.
const char* s_bindFile = "";
int32_t s_bindLine = 0;

bool GLReady() { return g_GLDeviceInitialised; }

// Every bind of this file goes through here so that a bind of "none" names its caller.
void BindTraced(int32_t frameBuffer, const char* file, int32_t line)
{
    s_bindFile = file;
    s_bindLine = line;
    if (frameBuffer == -1) g_ProcessConsole.Output("File: %s\n, Line: %d\n\n", s_bindFile, s_bindLine);
    if (GLReady()) GLBindFrameBuffer(frameBuffer, file);
}
#define BIND_FRAME_BUFFER(fb) BindTraced((fb), __FILE__, __LINE__)

void QueryLimits()
{
    if (s_queried || !GLReady()) return;
    GLint n = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &n);
    s_maxAttachments = n < 1 ? 1 : n > kRenderTargetMaxAttachments ? kRenderTargetMaxAttachments : n;
    GLint buffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    s_windowDrawBuffer = buffer;
    s_queried = true;
}

// The stack starts with the window as its base entry on first use.
void EnsureInitialised()
{
    if (!s_initialised) {
        s_depth = 0;
        s_stack[0] = RenderTargetEntry {};
        s_stack[0].width = g_WindowWidth;
        s_stack[0].height = g_WindowHeight;
        s_currentWidth = g_WindowWidth;
        s_currentHeight = g_WindowHeight;
        g_RenderTargetFrameBuffer = 0;
        for (int32_t& a : g_RenderTargetAttachments) a = 0;
        s_initialised = true;
    }
    QueryLimits();
}

// The texture hand-offs follow the top entry.
void PublishTop()
{
    const RenderTargetEntry& top = s_stack[s_depth];
    g_RenderTargetFrameBuffer = top.frameBuffer;
    for (int i = 0; i < kRenderTargetMaxAttachments; ++i) g_RenderTargetAttachments[i] = top.attachments[i];
    s_currentWidth = top.width;
    s_currentHeight = top.height;
}

// Detaches the extra colour attachments of an entry whose frame buffer is bound.
void DetachExtras(RenderTargetEntry& entry)
{
    if (entry.frameBuffer == 0) return;
    for (int32_t i = 1; i < s_maxAttachments; ++i) {
        if (entry.attachments[i] == 0) continue;
        if (GLReady())
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), GL_TEXTURE_2D, 0, 0);
        entry.attachments[i] = 0;
    }
}

// Attaches again the extra colour attachments an entry records (its frame buffer is bound):
// a nested target that shared the frame buffer may have detached them.
void ReattachExtras(const RenderTargetEntry& entry)
{
    if (entry.frameBuffer == 0 || !GLReady()) return;
    for (int32_t i = 1; i < s_maxAttachments; ++i) {
        if (entry.attachments[i] == 0) continue;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), GL_TEXTURE_2D,
                               static_cast<GLuint>(entry.attachments[i]), 0);
    }
}

} // namespace

// The frame buffer of a render-target texture, with its depth-stencil buffer when wanted,
// cleared once to transparent black.
void CreateTexture(GLTexture* texture, int32_t width, int32_t height)
{
    if (!texture || texture->glName <= 0 || !GLReady()) return;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->glName));
    g_TextureStages[g_ActiveTextureStage].needsRebind = true;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    texture->frameBuffer = static_cast<int32_t>(fb);
    BIND_FRAME_BUFFER(static_cast<int32_t>(fb));
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(texture->glName), 0);
    if ((texture->flags & (TEXTURE_FLAG_DEPTH | TEXTURE_FLAG_STENCIL)) == (TEXTURE_FLAG_DEPTH | TEXTURE_FLAG_STENCIL)) {
        GLuint rb = 0;
        glGenRenderbuffers(1, &rb);
        texture->depthStencilBuffer = static_cast<int32_t>(rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    GLint viewport[4], scissor[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    const GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (scissorOn) glEnable(GL_SCISSOR_TEST);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        g_ProcessConsole.Output("CreateTexture(): Ooops frame buffer Kaput(1) 0x%04x (%d)\n", status, status);
    BIND_FRAME_BUFFER(g_RenderTargetFrameBuffer > 0 ? g_RenderTargetFrameBuffer : 0);
}

bool PushRenderTarget()
{
    EnsureInitialised();
    if (s_depth >= kRenderTargetStackSize - 1) return false;
    s_stack[s_depth + 1] = s_stack[s_depth];
    ++s_depth;
    return true;
}

void BindFrameBuffer(int32_t frameBuffer, int32_t width, int32_t height)
{
    EnsureInitialised();
    RenderTargetEntry& top = s_stack[s_depth];
    DetachExtras(top);
    BIND_FRAME_BUFFER(frameBuffer);
    top.frameBuffer = frameBuffer;
    top.width = width;
    top.height = height;
    PublishTop();
    UpdateDrawBuffers();
}

bool SetRenderTargetTexture(int32_t index, GLTexture* texture)
{
    FlushBatch();
    EnsureInitialised();
    if (index < 0 || index >= s_maxAttachments) return false;
    if (!texture) return false;
    if (texture->glName <= 0) texture->Upload(false, kMipModeNever);
    if (index == 0) {
        // A texture without a frame buffer cannot be drawn into.
        if (texture->frameBuffer <= 0) return false;
        BindFrameBuffer(texture->frameBuffer, texture->width, texture->height);
        RenderTargetOrientation = -1;
        return true;
    }
    RenderTargetEntry& top = s_stack[s_depth];
    if (top.frameBuffer != 0 && texture->glName > 0) {
        if (GLReady())
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index), GL_TEXTURE_2D,
                                   static_cast<GLuint>(texture->glName), 0);
        top.attachments[index] = texture->glName;
        PublishTop();
        UpdateDrawBuffers();
    }
    return true;
}

bool PopRenderTarget()
{
    FlushBatch();
    EnsureInitialised();
    if (s_depth == 0) return false;
    DetachExtras(s_stack[s_depth]);
    --s_depth;
    RenderTargetEntry& below = s_stack[s_depth];
    if (s_depth == 0) {
        // The base entry always describes the window, whose size may have changed meanwhile.
        below.width = g_WindowWidth;
        below.height = g_WindowHeight;
    }
    BIND_FRAME_BUFFER(below.frameBuffer);
    ReattachExtras(below);
    PublishTop();
    UpdateDrawBuffers();
    if (s_depth == 0) RenderTargetOrientation = 1;
    return true;
}

void UpdateDrawBuffers()
{
    EnsureInitialised();
    if (!GLReady()) return;
    const RenderTargetEntry& top = s_stack[s_depth];
    if (top.frameBuffer == 0) {
        glDrawBuffer(static_cast<GLenum>(s_windowDrawBuffer));
        return;
    }
    GLenum buffers[kRenderTargetMaxAttachments];
    GLsizei count = 0;
    buffers[count++] = GL_COLOR_ATTACHMENT0;
    for (int32_t i = 1; i < s_maxAttachments; ++i)
        if (top.attachments[i] != 0) buffers[count++] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    glDrawBuffers(count, buffers);
}

int32_t RenderTarget_GetDepth() { return s_depth; }

const RenderTargetEntry& RenderTarget_GetTop()
{
    EnsureInitialised();
    return s_stack[s_depth];
}

int32_t RenderTarget_GetWidth()
{
    EnsureInitialised();
    return s_currentWidth;
}

int32_t RenderTarget_GetHeight()
{
    EnsureInitialised();
    return s_currentHeight;
}

void RenderTarget_Reset()
{
    s_initialised = false;
    s_queried = false;
    s_depth = 0;
    RenderTargetOrientation = 1;
    g_RenderTargetFrameBuffer = 0;
    for (int32_t& a : g_RenderTargetAttachments) a = 0;
    if (GLReady()) {
        BIND_FRAME_BUFFER(0);
        EnsureInitialised();
        UpdateDrawBuffers();
    }
}
