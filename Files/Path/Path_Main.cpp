// The path table: owned CPath records and their names in two parallel growable arrays.
#include "Files/Path/Path_Main.h"

#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace {

CPath** s_paths = nullptr;
char** s_names = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

} // namespace

bool Path_Exists(int32_t index) { return index >= 0 && index < s_count && s_paths[index] != nullptr; }

CPath* Path_Get(int32_t index) { return Path_Exists(index) ? s_paths[index] : nullptr; }

const char* Path_GetName(int32_t index)
{
    return Path_Exists(index) && s_names[index] ? s_names[index] : "<undefined>";
}

int32_t Path_Count() { return s_count; }

// Both arrays grow to capacity * 3 / 2, or to old + 11 when that is not larger.
int32_t Path_Add()
{
    int32_t old = s_count;
    s_count = old + 1;
    if (old >= s_capacity) {
        int32_t capacity = s_capacity * 3 / 2;
        if (capacity <= old) capacity = old + 11;
        s_paths = static_cast<CPath**>(MEM_REALLOC(s_paths, sizeof(CPath*) * static_cast<size_t>(capacity)));
        s_names = static_cast<char**>(MEM_REALLOC(s_names, sizeof(char*) * static_cast<size_t>(capacity)));
        s_capacity = capacity;
    }
    char name[256];
    snprintf(name, sizeof(name), "__newpath%d", old);
    size_t length = strlen(name);
    s_names[old] = static_cast<char*>(MEM_ALLOC(length + 1));
    memcpy(s_names[old], name, length + 1);
    s_paths[old] = new CPath();
    return old;
}

void Path_FreeAll()
{
    if (!s_paths) return;
    for (int32_t i = 0; i < s_count; ++i) {
        delete s_paths[i];
        MEM_FREE(s_names[i]);
    }
    MEM_FREE(s_paths);
    MEM_FREE(s_names);
    s_paths = nullptr;
    s_names = nullptr;
    s_count = 0;
    s_capacity = 0;
}
