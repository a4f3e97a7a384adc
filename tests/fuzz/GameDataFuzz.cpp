// Fuzz target: arbitrary bytes through the pre-scan and the chunk walk of the data-file loader.
#include "Files/Code/Code_GC.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        MemoryManager::Init();
        g_GC.multithreaded = g_GC.requestedMultithreaded = false;
        return true;
    }();
    (void)ready;
    // The loader keeps pointers into its own copy, as the runner does with the file image.
    GameData_LoadMemory(data, size);
    GetHeaderInformation(g_GameData.image, g_GameData.size);
    LoadGameData();
    Script_Free();
    Object_FreeAll();
    FreeGameData();
    ResetOptions();
    ResetHeader();
    return 0;
}
