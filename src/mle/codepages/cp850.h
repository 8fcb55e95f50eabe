// Code page 850: how the bytes of texts (the edit control's, the entry
// fields') become characters on screen, in typing and on the clipboard,
// and back.
#pragma once

#include <string>
#include <string_view>

namespace cp850 {

// The character shown for a byte: code page 850, with the PC graphic glyphs
// (U+263A ...) for the control bytes 0x01-0x1F and 0x7F. Byte 0 maps to U+0000.
char16_t ToUnicode(unsigned char byte);
// The byte for a character; '?' for a character the code page lacks.
// The glyphs of the control bytes map back to those bytes.
char FromUnicode(char32_t c);

// Clipboard text: as the table, except that tab, LF and CR stay themselves.
std::u16string BytesToText(std::string_view bytes);
std::string TextToBytes(std::u16string_view text);

} // namespace cp850
