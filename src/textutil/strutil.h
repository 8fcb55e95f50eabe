// Small routines on zero-terminated byte strings; none allocates, the caller supplies every buffer.
#pragma once

// Copies src without its leading spaces and trailing spaces and line feeds
// into dst and returns dst. Only 0x20 counts at the start; at the end 0x20 and
// 0x0A are cut, while CR and tab stay. dst needs strlen(src) + 1 bytes and must
// not overlap src.
char* TrimStr(char* dst, const char* src);

// Copies at most n bytes of src into dst and returns dst. A shorter src is
// copied with its terminator and nothing is padded; when n bytes were copied
// without meeting the terminator, dst[n] becomes 0. n <= 0 gives "".
// dst needs min(n, strlen(src)) + 1 bytes.
char* StrLeft(char* dst, const char* src, int n);

// Progress hook of the file search: receives a text, ignores it, returns it.
const char* Trace(const char* text);
