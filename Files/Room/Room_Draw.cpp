// Room drawing. Until views, layers and the application surface draw, a frame shows the room's
// background colour over the whole window.
#include "Files/Room/Room_Draw.h"

#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Room/Room_Main.h"
#include "Linux/Linux_Window.h"

void DrawRoom()
{
    if (!CurrentRoom || !g_GLDeviceInitialised) return;
    SetViewport(0, 0, g_WindowWidth, g_WindowHeight);
    SetupView2D(0, 0, static_cast<float>(CurrentRoom->m_width), static_cast<float>(CurrentRoom->m_height), 0);
    // Room colours are 0xBBGGRR; the clear takes the same order with an opaque alpha.
    if (CurrentRoom->m_showColour) ClearBuffers(0xFF000000u | static_cast<uint32_t>(CurrentRoom->m_colour), 0, 7, 1.0f);
}
