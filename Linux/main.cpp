// The process entry: the runner's command line, the working directory, and the restart loop
// around one game's whole life (start-up, window loop, shutdown).
#include "Files/Code/Code_CodeObject.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Linux/IO_Files.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Startup.h"
#include "Linux/Linux_Events.h"
#include "Linux/Linux_Splash.h"
#include "Linux/Linux_Window.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

// The compiled game fills its link record; the game is linked into the executable by name.
extern "C" void Game_InitCompiledCodeLink(CompiledCodeLink* link);

namespace {

// The executable's directory becomes the working directory, so the bundle prefix resolves.
void EnterExecutableDirectory()
{
    const char* exe = GetExecutablePath();
    if (!exe || !*exe) return;
    const std::string path = exe;
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return;
    if (chdir(path.substr(0, cut + 1).c_str()) != 0) g_ProcessConsole.Output("Cannot enter %s\n", path.substr(0, cut + 1).c_str());
}

// One game: start-up, the window loop while running, shutdown and the window teardown.
// Answers the exit status of this pass.
int RunOneGame()
{
    MemoryManager::Init();
    g_ProcessConsole.Output("MemoryManager allocated: %d\n", static_cast<int>(MemoryManager::GetHeapBytesInUse() + MemoryManager::GetBucketBytes()));
    if (!ParseCommandLine(g_RunnerCommandLine)) return 1;
    g_RestartRequested = false;
    if (!RunnerInit()) return 0;
    RunnerStartup();
    if (SplashWanted()) ShowSplash();
    while (g_FrameTiming.running) {
        DrainXEvents();
        RunFrame();
        SwapBuffersIfAllowed();
    }
    EndGameCleanup();
    IO_End();
    RunnerShutdown();
    DestroyGLWindow();
    if (char* follow = TakeExitFile()) g_PendingFollowUpGame = follow;
    QueueGameRestart();
    return g_StartupFailed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    g_ProcessConsole.Output("\n***************************************\n*     Quop Games Linux Runner V1.3    *\n"
                            "***************************************\t \n");
    g_RunnerCommandLine = JoinCommandLine(argc, argv);
    if (!g_RunnerCommandLine) return 1;
    EnterExecutableDirectory();
    g_FillCompiledCodeLink = &Game_InitCompiledCodeLink;

    int status = 0;
    g_RestartRequested = true;
    while (g_RestartRequested) {
        g_RestartRequested = false;
        status = RunOneGame();
        g_StartupFailed = false;
    }
    return status;
}
