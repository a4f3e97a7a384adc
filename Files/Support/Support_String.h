// Cores of the string built-ins, as plain functions on NUL-terminated UTF-8 texts and integers.
//
// Every char* answered here is a new block of the memory manager (MEM_ALLOC); the caller
// frees it with MEM_FREE. Arguments are never changed; a null text counts as "".
// Positions and counts are characters from 1, except the byte functions, which count bytes.
// The built-in wrappers read the script arguments, call these and store the result.
#ifndef RUNNER_SUPPORT_STRING_H
#define RUNNER_SUPPORT_STRING_H

#include <cstdint>

// string_format takes total and decimals above this as this: the text is measured first
// and its block sized to fit, so any argument is safe and nothing is ever cut.
constexpr int kStringFormatMaxField = 65536;
// Largest text (terminator included) the edit functions build; a longer result answers "".
constexpr int64_t kStringMaxBytes = 0x7FFFFFFF;

// string_format of a number: "%*.*f" with precision max(decimals, 0) and width
// max(total, 0) + precision + (1 when decimals > 0). (A string argument is returned
// unchanged by the wrapper, which never calls this.)
char* StringFormatReal(double value, int total, int decimals);
// chr: codes below 128 (negative ones included) give the byte code & 0x7F, others UTF-8; 0 gives "".
char* StringChr(int32_t code);
// ansi_char: the byte code & 0xFF; 0 gives "".
char* StringAnsiChar(int32_t code);
// ord: code point of the first character, 0 for "".
uint32_t StringOrd(const char* str);
// string_length (characters) and string_byte_length (bytes).
int StringLength(const char* str);
int StringByteLength(const char* str);

// string_pos: first position of substr in str; 0 when absent or either is empty.
int StringPos(const char* substr, const char* str);
// string_pos_ext: first position after skipping startPos characters; 0 for a negative startPos.
int StringPosExt(const char* substr, const char* str, int startPos);
// string_last_pos: last position; an empty substr gives the length of str.
int StringLastPos(const char* substr, const char* str);
// string_last_pos_ext: last position at or before startPos (capped at the last place substr fits).
int StringLastPosExt(const char* substr, const char* str, int startPos);

// string_char_at: the character at index (below 1 reads the first); "" beyond the end.
char* StringCharAt(const char* str, int index);
// string_ord_at: its code point; -1 beyond the end or for "".
int32_t StringOrdAt(const char* str, int index);
// string_byte_at: byte at a 1-based byte index, clamped into the text; 0 for "".
int StringByteAt(const char* str, int index);
// string_set_byte_at: copy with the byte replaced by byte & 0xFF. An index outside the text
// reports "string_set_byte_at : index beyond end of string" (raises unless errors are
// suppressed) and then answers the unchanged copy.
char* StringSetByteAt(const char* str, int index, int32_t byte);

// string_copy: count characters from index (index below 1 counts as 1, count below 0 as 0).
char* StringCopy(const char* str, int index, int count);
// string_delete: without count characters from index; unchanged for count <= 0, index <= 0
// or index beyond the end. Kept characters are re-encoded.
char* StringDelete(const char* str, int index, int count);
// string_insert: substr before the character at index, clamped to 1 .. length + 1; re-encoded.
char* StringInsert(const char* substr, const char* str, int index);
// string_replace and string_replace_all: first (or every, left to right, no overlap)
// occurrence of substr replaced by newStr; an empty substr gives an unchanged copy.
char* StringReplace(const char* str, const char* substr, const char* newStr);
char* StringReplaceAll(const char* str, const char* substr, const char* newStr);
// string_count: occurrences of substr in str, overlapping ones included; 0 for an empty str.
int StringCount(const char* substr, const char* str);
// string_repeat: str count times; "" when count < 1.
char* StringRepeat(const char* str, int count);

// string_lower and string_upper: wide-character case conversion under the environment's
// locale (selected for the call, then "C" is selected again; not safe beside other threads
// that depend on the locale).
char* StringLower(const char* str);
char* StringUpper(const char* str);
// string_letters, string_digits, string_lettersdigits: only ASCII A-Z a-z, 0-9, or both.
char* StringLetters(const char* str);
char* StringDigits(const char* str);
char* StringLettersDigits(const char* str);
// string_hash_to_newline on a text: an unescaped '#' becomes CR LF; "\#" stays as it is.
char* StringHashToNewline(const char* str);

#endif
