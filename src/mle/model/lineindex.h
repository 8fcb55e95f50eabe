// The line index: where each line starts. It knows positions only; the text
// tells it where line ends were inserted or removed.
#pragma once

#include "mle/model/gapvector.h"
#include "mle/model/textpos.h"

#include <string>

namespace mle {

// Line starts in a gap vector, plus one final entry holding the text length.
// A pending step keeps edits cheap: entries after stepLine_ still lack
// stepLength_, which is added when they are read and applied lazily when
// the next edit happens elsewhere. Typing in one place of a long document
// therefore never touches the starts of the lines after it.
class LineIndex {
public:
    LineIndex();

    // Number of lines; an empty text has one line.
    IPT Lines() const { return starts_.Length() - 1; }
    // Start of `line`, for 0 <= line <= Lines() (Lines() gives the text length).
    IPT LineStart(IPT line) const
    {
        const IPT pos = starts_.ValueAt(line);
        return line > stepLine_ ? pos + stepLength_ : pos;
    }
    // The line holding pos: the last line whose start is <= pos.
    IPT LineFromPosition(IPT pos) const;

    // The text grew or shrank by delta inside `line`: later starts move.
    void InsertText(IPT line, IPT delta);
    // New lines after `line`, starting at the given (final) positions.
    void InsertLines(IPT line, const IPT* positions, IPT n);
    // Removes lines first .. first+n-1 (first >= 1): their text joined the line before.
    void RemoveLines(IPT first, IPT n);

    // Empty when the index is consistent (starts ascending, first 0,
    // last == textLength); otherwise what is wrong.
    std::string Check(IPT textLength) const;

private:
    void ApplyStep(IPT upTo);
    void BackStep(IPT to);

    GapVector<IPT> starts_;
    IPT stepLine_ = 0;
    IPT stepLength_ = 0;
};

} // namespace mle
