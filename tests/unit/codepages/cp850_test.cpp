// Code page 850: every byte one character and back, the glyphs of the
// control bytes, and clipboard text.
#include "cp850.h"

#include <gtest/gtest.h>

TEST(Cp850, EveryByteMapsToOneCharacterAndBack)
{
    for (int b = 0; b < 256; ++b) {
        const char back = cp850::FromUnicode(cp850::ToUnicode(static_cast<unsigned char>(b)));
        // The pilcrow and section glyphs of 0x14/0x15 are the characters of 0xF4/0xF5.
        const int expected = b == 0x14 ? 0xF4 : b == 0x15 ? 0xF5 : b;
        EXPECT_EQ(static_cast<unsigned char>(back), expected) << "byte " << b;
    }
    EXPECT_EQ(cp850::ToUnicode(0x01), u'\u263A');
    EXPECT_EQ(cp850::ToUnicode(0x1A), u'\u2192');
    EXPECT_EQ(cp850::ToUnicode(0x7F), u'\u2302');
    EXPECT_EQ(cp850::ToUnicode(0x8E), u'\u00C4');
    EXPECT_EQ(cp850::ToUnicode(0xD5), u'\u0131');
    EXPECT_EQ(cp850::ToUnicode(0xFF), u'\u00A0');
    EXPECT_EQ(cp850::FromUnicode(U'\u20AC'), '?'); // euro: not in the code page
    EXPECT_EQ(cp850::FromUnicode(U'\U0001F600'), '?');
}

TEST(Cp850, ClipboardTextKeepsTabsAndLineEnds)
{
    const std::string bytes = "a\tb\r\nc\x01\x84";
    const std::u16string text = cp850::BytesToText(bytes);
    EXPECT_EQ(text, u"a\tb\r\nc\u263A\u00E4");
    EXPECT_EQ(cp850::TextToBytes(text), bytes);
    EXPECT_EQ(cp850::TextToBytes(u"\u20AC\U0001F600x"), "??x");
}
