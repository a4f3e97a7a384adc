// The frame bracket: until room drawing exists a frame is a clear of the window.
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"

#include "Linux/Linux_Window.h"

#include <GL/gl.h>
#include <GL/glx.h>

bool Start_Frame()
{
    if (!glXGetCurrentContext()) return false;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

bool End_Frame(bool present)
{
    if (glXGetCurrentContext()) glFlush();
    UpdateSwapAllowed();
    return present;
}
