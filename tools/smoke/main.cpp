// Smoke program: starts the value runtime and its collector, makes and collects values, exits.
// It stands in for the runner's entry point until that exists.
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_ValueText.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

int main()
{
    MemoryManager::Init();
    GC_CreateRoots(16);
    GC_StartThread();

    RValue list = MakeUndefined();
    for (int i = 0; i < 4; ++i) {
        RValue v = MakeReal(i * 1.5);
        AssignVariableSlot(&list, &v, nullptr, i);
    }
    RValue s = MakeUndefined();
    SetStringValue(&s, "runner");
    AssignVariableSlot(&list, &s, nullptr, 4);
    char* text = ValueToTextAlloc(&list);
    g_ProcessConsole.Output("runner smoke: %s\n", text);
    MemoryManager::Free(text);
    FreeValue(&s);
    FreeValue(&list);

    GC_CollectAll();
    GC_StopThread();
    g_ProcessConsole.Output("runner smoke: value runtime and collector ran; the game entry point is not built yet\n");
    return 0;
}
