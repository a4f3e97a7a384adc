// Small shared routines: file paths, hash newlines, powers of two, byte order, font stub.
#ifndef RUNNER_SUPPORT_VARIOUS_H
#define RUNNER_SUPPORT_VARIOUS_H

#include <cstdint>

// New memory-manager text: the path before its last '/' or '\', with that separator
// when keepSeparator is set. An empty result (or no separator) gives a new empty text.
char* ExtractFilePath(const char* path, bool keepSeparator);

// Rewrites '#' as a line feed and "\#" as '#' in place, unless the game data is of the
// newer format. Answers the number of characters in the resulting text (0 for null).
int32_t ConvertHashNewlines(char* text);

// The "newer data format" flag (major format version 2 or later), set by the data-file
// header reader; off at start.
void SetGameDataMajorVersion2(bool on);
bool IsGameDataMajorVersion2();

// Unimplemented conversion: shows a message and does nothing else.
void StringToFont();

// False on this platform (little-endian hosts only).
bool IsBigEndianHost();

// Smallest power of two >= n; 0 gives 0, 1 gives 1.
uint32_t NextPowerOfTwo(uint32_t n);

#endif
