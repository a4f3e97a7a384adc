// The start-up splash, stretched over the whole window through the vertex batch.
#include "Linux/Linux_Splash.h"

#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/IO/Linux/IO_Files.h"
#include "Files/Run/Run_Header.h"
#include "Linux/Linux_Events.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#include <unistd.h>

#include <cstdlib>

namespace {

char* s_splashFile = nullptr;
GLTexture* s_splashTexture = nullptr;
bool s_splashLoaded = false;

// The splash file is kept while the splash runs: the texture uploads from it on first bind.
// A file that cannot be read, or that is no image, ends the process.
void LoadSplash()
{
    s_splashLoaded = true;
    int32_t size = 0;
    s_splashFile = ReadBundleFile("splash.png", &size);
    int32_t w = -1, h = -1;
    const bool decodes = s_splashFile && DecodePNG(s_splashFile, size, &w, &h, false) != nullptr;
    FreePNGDecoder();
    if (!decodes) {
        static const char kMessage[] = "Unable to load the splash file\n";
        (void)!write(2, kMessage, sizeof kMessage - 1);
        exit(1);
    }
    TextureInfo info {};
    s_splashTexture = GLTexture::CreateFromData(s_splashFile, size, &info, kTextureFormatRGBA8888, false);
}

} // namespace

bool HasStartupSplash() { return false; }

// Only platforms whose HasStartupSplash answers true show one here; this one has none.
void ShowStartupSplash() {}

bool SplashWanted()
{
    return g_GameHeader.headerMode == 1 || g_GameHeader.headerMode == 4 || BundleFileExists("splash.png");
}

void DrawSplash(int32_t mode)
{
    if (mode < 0) {
        MEM_FREE(s_splashFile);
        s_splashFile = nullptr;
        s_splashLoaded = false;
        return;
    }
    if (!s_splashLoaded) LoadSplash();
    const float w = static_cast<float>(g_WindowWidth);
    const float h = static_cast<float>(g_WindowHeight);
    DrawClear(0xFF000000u);
    SetViewport(0, 0, g_WindowWidth, g_WindowHeight);
    SetupView2D(0, 0, w, h, 0);
    // Two triangles stretching the image over the window, white, at depth 1.
    auto* v = static_cast<BatchVertex2D*>(AllocVertices(PR_TriangleList, s_splashTexture, 24, 6));
    const uint32_t white = 0xFFFFFFFFu;
    v[0] = {0, 0, white, 0, 0, 1};
    v[1] = {1, 0, white, w, 0, 1};
    v[2] = {1, 1, white, w, h, 1};
    v[3] = {1, 1, white, w, h, 1};
    v[4] = {0, 1, white, 0, h, 1};
    v[5] = {0, 0, white, 0, 0, 1};
}

void ShowSplash()
{
    g_SplashActive = true;
    for (int32_t frame = 0; frame < kSplashFrames; ++frame) {
        Start_Frame();
        DrawSplash(1);
        End_Frame(true);
        RunDialogLoop();
    }
    DrawSplash(-1);
    g_SplashActive = false;
}
