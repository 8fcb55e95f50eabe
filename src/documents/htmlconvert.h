// HTML import: the path test, the in-place tag and entity passes, and reading a page converted.
#pragma once

#include <cstddef>
#include <string>

// True when the path, upper-cased in a private copy (a-z only), contains
// ".HTM" anywhere: "page.Html", "OLD.HTM/readme.txt". A null path is false.
bool IsHtmlPath(const char* path);

// Converts the text in place and returns its new length. The text is the run
// of bytes up to the first zero byte within length. First every tag ("<"
// through the next ">", or through the end when no ">" follows) is removed,
// then every entity ("&" through the first ";" from the second byte after it)
// becomes its code page 850 byte, or nothing when its name has no row. A
// UTF-8 page (valid UTF-8 holding a multi-byte sequence, or declaring
// charset=utf-8 in a <meta> element within its first 1,024 bytes) gets the
// same characters as UTF-8 instead, so that the text is one encoding. The
// result starts at text; text[result] is set to 0 when result < length.
std::size_t HtmlToTextInPlace(char* text, std::size_t length);

// The byte of the entity table row whose name is the len bytes at name, or -1
// when no row has that name. Names compare exactly; a numeric name comes
// without its "#" ("60" for "&#60;") and without leading zeros.
int HtmlEntityByte(const char* name, std::size_t len);

// A converted page in memory of its own (whole pages from the system),
// released when the object goes.
class HtmlText {
public:
    HtmlText() = default;
    HtmlText(HtmlText&& other) noexcept;
    HtmlText& operator=(HtmlText&& other) noexcept;
    HtmlText(const HtmlText&) = delete;
    HtmlText& operator=(const HtmlText&) = delete;
    ~HtmlText();

    const char* data() const { return bytes_ ? bytes_ : ""; }
    std::size_t size() const { return size_; }

private:
    friend bool ReadHtmlFileConverted(const char* path, HtmlText& out, std::string& error);
    void Release();

    char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
};

// Reads the whole regular file at path, every byte, through the file layer
// (DosOpen, DosRead), and converts it. On failure returns false, leaves out
// empty and puts the file layer's reason in error ("No such file or
// directory", "Is a directory", "Not a regular file"). Never reads a FIFO or
// device, so it never blocks on one.
bool ReadHtmlFileConverted(const char* path, HtmlText& out, std::string& error);

// The same, into a string (one more copy of the converted text).
bool ReadHtmlFileConverted(const char* path, std::string& out, std::string& error);
