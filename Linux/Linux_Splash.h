// The start-up splash: "splash.png" from the bundle stretched over the window for 180 frames.
#ifndef RUNNER_LINUX_LINUX_SPLASH_H
#define RUNNER_LINUX_LINUX_SPLASH_H

#include <cstdint>

constexpr int32_t kSplashFrames = 180;

// True when the header asks for a splash (mode 1 or 4) or the bundle holds "splash.png".
bool SplashWanted();
// mode < 0 ends the splash and frees the file data; otherwise draws one frame. The first frame
// reads the image: without it "Unable to load the splash file\n" and exit status 1.
void DrawSplash(int32_t mode);
// Platforms with a splash of their own show it during start-up; this one has none.
bool HasStartupSplash();
void ShowStartupSplash();
// The whole splash: every frame runs, also after the window was closed meanwhile.
void ShowSplash();

#endif
