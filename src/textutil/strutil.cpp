// Small routines on zero-terminated byte strings.
#include "textutil/strutil.h"

#include <cstring>

char* TrimStr(char* dst, const char* src)
{
    while (*src == ' ')
        ++src;
    std::size_t n = std::strlen(src);
    // For " a \n" the first loop leaves "a \n" with n = 3, and this one cuts to n = 1. A text of
    // spaces alone arrives with n = 0.
    while (n > 0 && (src[n - 1] == ' ' || src[n - 1] == '\n'))
        --n;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return dst;
}

char* StrLeft(char* dst, const char* src, int n)
{
    if (n <= 0) {
        dst[0] = '\0';
        return dst;
    }
    // With "abc" and n = 2, 'a' and 'b' are copied and the terminator goes to dst[2].
    for (int i = 0; i < n; ++i) {
        dst[i] = src[i];
        if (src[i] == '\0')
            return dst;
    }
    dst[n] = '\0';
    return dst;
}

const char* Trace(const char* text)
{
    return text;
}
