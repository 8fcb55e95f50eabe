// The edit control's word rule: which bytes make up words. Word moves,
// double-click selection and the merging of typed words into one undo step
// all ask this one function.
#pragma once

namespace mle {

// ASCII letters and digits, '_', and every byte from 0x80 up (the accented
// letters of the code page and its other characters).
constexpr bool IsWordByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b >= 0x80;
}

} // namespace mle
