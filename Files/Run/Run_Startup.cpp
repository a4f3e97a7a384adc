// Runner start-up and shutdown: the fixed order in which the runner comes up and goes down in
// one pass of the restart loop, each step named on the start-up trace console.
#include "Files/Run/Run_Startup.h"

#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Common.h"
#include "Files/Code/Code_Constants.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltIn_Instance.h"
#include "Files/Function/Function_Game.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Graphics_Shapes.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Graphics/Graphics_ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsDeviceM.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Table.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Files/Run/Run_PendingLists.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Async.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Files/Support/Linux/Support_FileM.h"
#include "Linux/Linux_Events.h"
#include "Linux/Linux_Splash.h"
#include "Linux/Linux_Window.h"
#include "Platform/Console.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

bool g_StartupFailed = false;
bool g_RestartRequested = false;
char* g_RunnerCommandLine = nullptr;
char* g_PendingFollowUpGame = nullptr;

void ReportOutOfMemory(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ReportFatalErrorText(text);
}

namespace {

void OutOfMemory(const char* text, int) { ReportOutOfMemory("%s", text); }

} // namespace

bool RunnerInit()
{
    MemoryManager::SetFailureHandler(&OutOfMemory);
    g_RoomCopyHooks.cloneCamera = &Camera_CloneForRoomCopy;
    ResetTimeBase();
    Crc32_InitTable();
    InitViewPorts();
    InitDrawPrimitives();
    try {
        InitBuiltinConstants();
        Variable_ResetBuiltins();
        Variable_RegisterInstanceBuiltins();
        Variable_BeginGlobalBuiltins();
        Path_FreeAll();
        ResetFrameCounters();
        g_DrawingEnabled = true;
        ProcessMessages();
    } catch (QPKSLException& e) {
        ReportUnhandledException(*e.GetValue());
    }
    return true;
}

// The labels name every family; families whose built-ins do not exist yet register nothing.
void RegisterBuiltinFamilies()
{
    struct Family {
        const char* label;
        void (*registrar)();
    };
    static const Family families[] = {
        {"HighScore..", nullptr}, {"Game..", &InitGameFunctions}, {"Math..", nullptr}, {"Graphic..", &InitGraphicsFunctions},
        {"Action..", nullptr},    {"File..", nullptr},            {"Resource..", nullptr}, {"Interaction..", nullptr},
        {"3D..", nullptr},        {"Particle..", nullptr},        {"Misc..", nullptr},     {"DS..", nullptr},
        {"Sound..", nullptr},     {"Physics..", nullptr},         {"Gamepad..", nullptr},  {"Buffers..", nullptr},
        {"Networking..", nullptr}, {"Shaders..", &InitVertexFormatFunctions},        {"Quop..", nullptr},
    };
    for (const Family& f : families) {
        g_TraceConsole->Output("%s", f.label);
        if (f.registrar) f.registrar();
    }
    g_TraceConsole->Output("Fini\n");
}

bool InitGraphics()
{
    if (g_Options.displayModeTest) DisplayModeValid(-1, -1, -1, -1);
    g_TraceConsole->Output("GR_D3D_Init()\n");
    if (!InitGraphics(g_Window.window ? &g_Window : nullptr, g_GameHeader.windowWidth, g_GameHeader.windowHeight,
                      g_GameHeader.optionFlags))
        return false;
    g_TraceConsole->Output("Background_InitTextures()\n");
    Background_CreateTextures();
    g_TraceConsole->Output("Sprite_InitTextures()\n");
    return true;
}

// The first failing step shows its message and stops the preparation.
bool PrepareGameSteps()
{
    ResetGameState();
    g_TraceConsole->Output("Extension_Prepare() \n");
    g_TraceConsole->Output("Code_Constant_Prepare() \n");
    if (!Code_Constant_Prepare(g_Options.pairNames, g_Options.pairCount)) {
        ShowMessage("Failed to define the constants.");
        return false;
    }
    g_TraceConsole->Output("Script_Prepare() \n");
    if (!Script_Prepare(g_GameData.globalScripts, g_GameData.globalScriptCount)) {
        ShowMessage("Failed to compile the scripts.");
        return false;
    }
    g_TraceConsole->Output("TimeLine_Prepare() \n");
    g_TraceConsole->Output("Object_Prepare() \n");
    if (!Object_Prepare()) {
        ShowMessage("Failed to compile the actions in the objects.");
        return false;
    }
    g_TraceConsole->Output("Room_Prepare() \n");
    Room_Prepare();
    g_TraceConsole->Output("InitGraphics() \n");
    g_TraceConsole->Output("Finished PrepareGame() \n");
    return true;
}

bool PrepareGame()
{
    srand(static_cast<unsigned>(time(nullptr)));
    Crc32_InitTable();
    if (!LoadGameData()) {
        g_ProcessConsole.Output("Failed to load the game\n");
        return false;
    }
    g_TraceConsole->Output("PrepareGame()\n");
    if (!PrepareGameSteps()) return false;
    g_TraceConsole->Output("Run_Start\n");
    RunStart();
    return true;
}

void RunnerStartup()
{
    try {
        g_TraceConsole->Output("Create Error Form\n");
        g_TraceConsole->Output("\n***************************************\n*     Quop Games Runner v%d.%d(%d)[r%d]    *\n"
                               "***************************************\t \n",
                               1, 0, 999, kRunnerRevision);
        RunnerLoadGame();
        g_TraceConsole->Output("Get Resolution\n");
        if (!GetHeaderInformation(g_GameData.image, g_GameData.size)) {
            g_ProcessConsole.Output("Failed to load the game\n");
            g_StartupFailed = true;
            return;
        }
        g_TraceConsole->Output("Create Window\n");
        CreateDesktopWindow(g_GameHeader.windowWidth, g_GameHeader.windowHeight);
        g_TraceConsole->Output("Init Graphics\n");
        if (!InitGraphics()) return;
        g_TraceConsole->Output("IO Init\n");
        IO_Init();
        g_TraceConsole->Output("Process Messages\n");
        ProcessMessages();
        g_TraceConsole->Output("Splash!\n");
        ShowStartupSplash();
        g_TraceConsole->Output("Start Frame\n");
        Start_Frame();
        g_TraceConsole->Output("Part Create Textures\n");
        g_TraceConsole->Output("Debug Init Remote Interface\n");
        g_TraceConsole->Output("VM Init\n");
        g_TraceConsole->Output("Create Load Form\n");
        g_TraceConsole->Output("Do The Work\n");
        if (!PrepareGame()) g_StartupFailed = true;
    } catch (QPKSLException& e) {
        ReportUnhandledException(*e.GetValue());
    }
}

void RunnerShutdown()
{
    try {
        FreeBuiltinFunctions();
        Room_Shutdown();
        FreeCarriedInstances();
        // The released instances go while their objects still exist.
        GC_CollectAll();
        FreeEventObjectLists();
        Object_FreeAll();
        VertexFormat_FreeAll();
        Font_Shutdown();
        FreeDrawState();
        ShutdownGraphics();
        ShutdownGraphicsDevice();
        Background_Free();
        Texture_FreeAll();
        Script_Free();
        ResetAsyncRequestList();
        TimeLine_Free();
        FreeGameData();
        Path_FreeAll();
        FreeLayerPools();
        ShaderManager_FreeAll();
        g_CameraManager.Shutdown();
        GC_ReleaseRoots();
        FreeAllDsMaps();
        GC_CollectAll();
        GC_ResetGenerations();
    } catch (QPKSLException& e) {
        ReportUnhandledException(*e.GetValue());
    }
}

void QueueGameRestart()
{
    if (!g_PendingFollowUpGame) return;
    char* line = BuildRestartCommandLine(g_PendingFollowUpGame);
    MEM_FREE(g_PendingFollowUpGame);
    g_PendingFollowUpGame = nullptr;
    if (!line) return;
    MEM_FREE(g_RunnerCommandLine);
    g_RunnerCommandLine = line;
    g_RestartRequested = true;
}
