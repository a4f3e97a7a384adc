// The GL device: set up once on the window's context, probed, opened and closed every frame.
#include "Files/Graphics_API/CommonOpenGL/GraphicsDeviceM.h"

#include "Files/Code/Code_Runtime.h"
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Graphics_API/RenderState.h"
#include "Linux/Linux_Window.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

GLCapabilities g_GLCapabilities;
bool g_DeviceFrameOpen = false;
bool g_KeepAspectRatio = false;
bool g_VSync = false;

namespace {

const char* GLString(GLenum name)
{
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

} // namespace

bool InitGraphicsDevice(void*, int32_t width, int32_t height, uint32_t options)
{
    g_GLDeviceInitialised = true;
    glDepthRange(0, 1);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DITHER);
    glDepthFunc(GL_LEQUAL);
    ProbeGLCapabilities();
    CreateScreen(width, height);
    g_DeviceInterpolateTexels = (options & kDeviceOptionInterpolate) != 0;
    SetTextureInterpolation(g_DeviceInterpolateTexels);
    g_KeepAspectRatio = (options & kDeviceOptionKeepAspect) != 0;
    InitDefaultTexture();
    ShaderManager_RestoreAll();
    CompileBuiltinShaders();
    return true;
}

void ApplyGLVersionString(const char* version)
{
    GLCapabilities& c = g_GLCapabilities;
    if (strstr(version, "OpenGL ES-CM 1.1")) {
        c.majorVersion = 1;
        c.minorVersion = 1;
    } else if (strstr(version, "OpenGL ES 2.0")) {
        c.majorVersion = 2;
        c.minorVersion = 0;
    }
    if (c.majorVersion > 1 || (c.majorVersion == 1 && c.minorVersion > 0)) {
        c.bufferObjects = true;
        g_ProcessConsole.Output("OpenGL: VBOs supported\n");
        if (c.majorVersion >= 2) {
            c.nonPowerOfTwo = true;
            g_ProcessConsole.Output("OpenGL: Non-power-of-two textures supported\n");
        }
    }
}

void ProbeGLCapabilities()
{
    GLCapabilities& c = g_GLCapabilities;
    const char* version = GLString(GL_VERSION);
    g_ProcessConsole.Output("OpenGL: version string %s\n", version);
    g_ProcessConsole.Output("OpenGL: vendor string %s\n", GLString(GL_VENDOR));
    MEM_FREE(c.glslVersion);
    c.glslVersion = nullptr;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    c.maxTextureSize = maxSize;
    const GLubyte* glsl = glGetString(GL_SHADING_LANGUAGE_VERSION);
    if (glsl) {
        c.glslVersion = DuplicateString(reinterpret_cast<const char*>(glsl));
        g_ProcessConsole.Output("OpenGL GLSL: version string %s\n", c.glslVersion);
    } else {
        c.glslVersion = DuplicateString("0");
        g_ProcessConsole.Output("Error finding GLSL version, using 0\n");
    }
    ApplyGLVersionString(version);

    const char* extensions = GLString(GL_EXTENSIONS);
    g_ProcessConsole.Output("Extensions:\n%s\n", extensions);
    if (strstr(extensions, "GL_OES_depth24")) {
        c.depth24 = true;
        g_ProcessConsole.Output("OpenGL: 24bit depth supported\n");
    }
    if (strstr(extensions, "GL_OES_packed_depth_stencil")) {
        c.packedDepthStencil = true;
        g_ProcessConsole.Output("OpenGL: packed 24bit depth/8bit stencil supported\n");
    }
    if (strstr(extensions, "GL_OES_stencil8")) {
        c.separateStencil8 = true;
        g_ProcessConsole.Output("OpenGL: seperate 8bit stencil supported\n");
    }
    if (strstr(extensions, "GL_EXT_texture_filter_anisotropic")) {
        while (glGetError() != GL_NO_ERROR) {
        }
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
        if (glGetError() == GL_NO_ERROR) {
            c.anisotropic = true;
            GLfloat maxAniso = 1;
            glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
            c.maxAnisotropy = static_cast<int32_t>(maxAniso);
            g_ProcessConsole.Output("Anisotropic filtering supported, max aniso %d\n", c.maxAnisotropy);
        }
    }
    if (strstr(extensions, "GL_OES_texture_npot")) {
        c.nonPowerOfTwo = true;
        g_ProcessConsole.Output("OpenGL: Non-power-of-two textures supported (through extension)\n");
    }
    g_DeviceAnisotropic = c.anisotropic;
    g_DeviceMaxAnisotropy = c.maxAnisotropy;
    g_DeviceBufferObjects = c.bufferObjects;
    const char* renderer = GLString(GL_RENDERER);
    g_DeviceSoftwareRasterizer =
        strstr(renderer, "llvmpipe") || strstr(renderer, "softpipe") || strstr(renderer, "swrast");
}

// The white default texture is bound on the active stage at the start of every frame.
void GLBeginFrame()
{
    if (g_DeviceFrameOpen || !g_GLDeviceInitialised) return;
    g_DeviceFrameOpen = true;
    g_Batch.flushCounter = 0;
    BindDefaultTexture();
}

void GLEndFrame()
{
    if (!g_DeviceFrameOpen) return;
    if (g_GLDeviceInitialised) {
        FlushBatch();
        ResetBatch();
        glActiveTexture(GL_TEXTURE0);
        UpdateSwapAllowed();
    }
    g_DeviceFrameOpen = false;
}

bool PresentFrame() { return true; }

bool GLResetDevice()
{
    GraphicsResetM();
    return true;
}

void ShutdownGraphicsDevice()
{
    ReleaseScreen();
    ShaderManager_ReleaseAll();
    FreeDefaultTexture();
    Texture_UnloadAll(true);
    InvalidateBuiltinShaders();
    MEM_FREE(g_GLCapabilities.glslVersion);
    g_GLCapabilities.glslVersion = nullptr;
    g_GLDeviceInitialised = false;
    g_DeviceFrameOpen = false;
}

bool ShadersAvailable() { return true; }

void SetVSync(bool on)
{
    g_VSync = on;
    SetVsync(on);
}

void SetMatrices(const Matrix4* world, const Matrix4* view, const Matrix4* projection)
{
    if (!g_GLDeviceInitialised) return;
    if (world) SetMatrix(MATRIX_WORLD, world);
    if (view) SetMatrix(MATRIX_VIEW, view);
    if (projection) SetMatrix(MATRIX_PROJECTION, projection);
}

int32_t Display_GetFrequency() { return 60; }
int32_t Display_GetColourDepth() { return 32; }
bool DisplayModeValid(int32_t, int32_t, int32_t, int32_t) { return true; }
void PrepareForDialog() {}
