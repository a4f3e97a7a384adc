// The path table: every CPath by index with its name; indices are never reused.
#ifndef RUNNER_PATH_PATH_MAIN_H
#define RUNNER_PATH_PATH_MAIN_H

#include "Files/Path/Path_Class.h"

#include <cstdint>

// True when 0 <= index < count and the slot holds a path.
bool Path_Exists(int32_t index);
// The slot's path; null when the index is out of range or the slot is empty.
CPath* Path_Get(int32_t index);
// The slot's name; "<undefined>" when the index is out of range or the slot is empty.
const char* Path_GetName(int32_t index);
// Number of slots, empty ones included.
int32_t Path_Count();
// Appends a new empty path named "__newpath<index>" and answers its index.
int32_t Path_Add();
// Deletes every path and name and empties the table.
void Path_FreeAll();

#endif
