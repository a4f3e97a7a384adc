// UTF-8 primitives shared by the whole runner: decode, encode, length, comparison, search.
//
// Script strings are NUL-terminated UTF-8. Character lengths come from the lead byte
// alone; continuation bytes are not checked. Every walk stops at the first NUL byte,
// and a sequence cut short by the NUL never reads past it.
#ifndef RUNNER_SUPPORT_UTF8_H
#define RUNNER_SUPPORT_UTF8_H

#include <cstdint>

// Decodes the character at *p and advances *p past it (never past a terminating NUL).
uint32_t DecodeUtf8Char(const char** p);
inline uint32_t DecodeUtf8Char(char** p) { return DecodeUtf8Char(const_cast<const char**>(p)); }
// The character at p; p unchanged.
uint32_t Utf8PeekChar(const char* p);
// What DecodeUtf8Char answers for a sequence cut short by the NUL (U+FFFD): never 0,
// so a cut character is not taken for the end, and it re-encodes to three valid bytes.
constexpr uint32_t kUtf8TruncatedChar = 0xFFFD;
// Position after the character at p; p itself when it points at the NUL.
const char* Utf8NextChar(const char* p);
// Writes 1 to 4 bytes at *p and advances it (room for 4 bytes is the caller's).
void EncodeUtf8Char(char** p, uint32_t codePoint);
// 1 below 0x80, 2 below 0x800, 3 up to 0xFFFF, else 4.
int Utf8CharSize(uint32_t codePoint);
// Number of characters up to the NUL.
int Utf8Length(const char* s);
// Difference of the first differing code points; an ended string counts as code point 0.
int Utf8Compare(const char* a, const char* b);
int Utf8CompareNoCase(const char* a, const char* b);
// 0 when the first n characters are equal (a negative n compares the first characters).
int Utf8CompareN(const char* a, const char* b, int n);
// Position of the first occurrence of needle, or null.
const char* Utf8FindSubstring(const char* haystack, const char* needle);
// 0-based character index of needle in haystack; -1 when absent or either is empty.
int Utf8IndexOf(const char* needle, const char* haystack);
// Position of the last character equal to c1 or c2, or null.
const char* Utf8FindLastOf(const char* s, uint32_t c1, uint32_t c2);
// New memory-manager text keeping only the characters below 128; null for an empty or null input.
char* Utf8StripNonAscii(const char* s);
// Memory-manager copy of s (null stays null).
char* Utf8CopyString(const char* s);
// *target becomes a new memory-manager text: *target followed by tail; the old text is freed.
void ConcatCString(char** target, const char* tail);
// *target becomes count characters of *target from the 0-based character start; the old text is freed.
void Utf8Substring(char** target, int start, int count);

#endif
