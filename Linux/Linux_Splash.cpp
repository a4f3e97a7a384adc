// The start-up splash, drawn with plain GL over the whole window.
#include "Linux/Linux_Splash.h"

#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/IO/Linux/IO_Files.h"
#include "Files/Run/Run_Header.h"
#include "Linux/Linux_Events.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

char* s_splashFile = nullptr;
GLuint s_splashTexture = 0;
bool s_splashLoaded = false;

void LoadSplash()
{
    s_splashLoaded = true;
    int32_t size = 0;
    s_splashFile = ReadBundleFile("splash.png", &size);
    int32_t w = -1, h = -1;
    const uint32_t* pixels = s_splashFile ? DecodePNG(s_splashFile, size, &w, &h, false) : nullptr;
    if (!pixels) {
        static const char kMessage[] = "Unable to load the splash file\n";
        (void)!write(2, kMessage, sizeof kMessage - 1);
        exit(1);
    }
    glGenTextures(1, &s_splashTexture);
    glBindTexture(GL_TEXTURE_2D, s_splashTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    FreePNGDecoder();
}

} // namespace

bool HasStartupSplash() { return false; }

void ShowStartupSplash()
{
    if (!HasStartupSplash()) return;
}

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
    glViewport(0, 0, g_WindowWidth, g_WindowHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Two triangles stretching the image over the window, white, at depth 1.
    const float vertices[6][5] = {{0, 0, 1, 0, 0}, {w, 0, 1, 1, 0}, {w, h, 1, 1, 1},
                                  {w, h, 1, 1, 1}, {0, h, 1, 0, 1}, {0, 0, 1, 0, 0}};
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s_splashTexture);
    glColor4f(1, 1, 1, 1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof vertices[0], &vertices[0][0]);
    glTexCoordPointer(2, GL_FLOAT, sizeof vertices[0], &vertices[0][3]);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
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
