// Integer text in any base and the runner's pseudo-random generator (WELL512a).
#ifndef RUNNER_CODE_COMMON_H
#define RUNNER_CODE_COMMON_H

#include <cstdint>

// Writes value in base 2 to 36 into buffer (at least 34 bytes); another base gives "".
char* Itoa(int32_t value, char* buffer, int base);
inline char* ItoaForward(int32_t value, char* buffer, int base) { return Itoa(value, buffer, base); }

// Shows a modal message, or prints "ShowMessage: %s\n" when no dialog service is up.
void ShowMessage(const char* text);
// The dialog service installs itself here; null while there is none.
using MessageBoxHook = void (*)(const char* title, const char* text);
void SetMessageBoxHook(MessageBoxHook hook);
// Title of the message box: the current window caption.
void SetMessageBoxTitle(const char* caption);

void RandomSeed(uint32_t seed);
uint32_t RandomNext();
// In [0, x) for positive x, (x, 0] for negative x.
double RandomReal(double x);
// In 0 to |n| - 1; n must not be 0.
uint32_t RandomInt(int32_t n);
uint32_t RandomLastSeed();

#endif
