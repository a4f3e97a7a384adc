// Smoke program: exercises the value runtime until the runner's own entry point exists.
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

int main()
{
    MemoryManager::Init();
    void* p = MEM_ALLOC_CLEAR(64);
    MEM_FREE(p);
    g_ProcessConsole.Output("runner smoke: memory manager ready\n");
    return 0;
}
