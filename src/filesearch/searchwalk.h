// The walk of a file search: the directories named in the directory list,
// the regular files directly in each, the excluded extensions, and the whole
// search one file after another.
#pragma once

#include "filesearch/termmatch.h"

#include "pmdos.h"

#include <functional>
#include <string>
#include <string_view>

// The directory list, read from the current directory at every search.
inline constexpr PCSZ kDirListName = "dirs.lst";

// The directory named by one line of the list (given without its line end),
// or false when the line is ignored: a line of 4 characters or fewer, counting
// a line end as if it were there, names nothing. One trailing '/' is removed;
// nothing else is changed.
bool DirectoryFromLine(std::string_view line, std::string* dir);

// Whether the upper-cased full path holds one of the excluded extensions
// anywhere, the directory part included (".DB" thus also covers ".DBF").
bool IsExcludedPath(std::string_view upperPath);

// Reads a file in text mode a whole line at a time: a line ends at an LF,
// and a CR right before it belongs to the line end.
class LineReader {
public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // NO_ERROR, or why the file could not be opened.
    APIRET Open(PCSZ path);
    // The next line without its line end; false at the end of the file (a
    // read error counts as the end). A last line without a line end is whole.
    bool Next(std::string* line);

private:
    bool Fill();

    HFILE hf_ = 0;
    bool open_ = false;
    bool atEnd_ = false;
    std::string pending_;
    std::size_t start_ = 0;
};

// Calls visit(path, upperPath) for every file the search reads, in the order
// it reads them: the list's directories in the order of their lines (a
// directory listed twice is walked twice), within each the regular files
// whose names do not start with a dot, in the order the directory returns
// them, minus excluded paths. path is the path as found, upperPath its
// upper-cased form. Returns NO_ERROR, or why the list could not be opened.
APIRET ForEachSearchFile(PCSZ dirList, const std::function<void(const std::string& path, const std::string& upperPath)>& visit);

// Opens a file of the search for reading; only regular files open.
APIRET OpenSearchFile(PCSZ path, HFILE* phf);

// What a search tells as it goes.
struct SearchEvents {
    std::function<void(const std::string& upperPath)> reading; // a file opened, about to be read
    std::function<void(const std::string& path, const std::string& upperPath)> found;
};

// The whole search, one file after another: every file of the walk that can
// be opened is read and, when it satisfies the terms, reported as found.
APIRET RunFileSearch(PCSZ dirList, const SearchTerms& terms, const SearchEvents& events);
