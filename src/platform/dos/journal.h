// Recording into a journal, for the edit control: each call is made on the
// control's thread before the change it describes is applied; the frames
// wait in memory for the writer thread.
#pragma once

#include "../pmjournal.h"

#include <cstddef>

namespace dosimpl {

// True until the first change: the recorder then calls JournalStart, with
// the text as it is before that change when JournalWantsBase.
bool JournalStarted(HJOURNAL hj);
bool JournalWantsBase(HJOURNAL hj, IPT length);
// Starts the journal; forEachPiece calls its argument with the text's
// pieces in order (only when withBase).
template <class ForEachPiece>
void JournalStart(HJOURNAL hj, bool withBase, IPT length, ForEachPiece&& forEachPiece);

void JournalInsert(HJOURNAL hj, IPT pos, const char* bytes, IPT n);
void JournalDelete(HJOURNAL hj, IPT pos, IPT n);
void JournalSpans(HJOURNAL hj, const IPT* positions, std::size_t count, IPT oldLength, const char* bytes,
                  IPT newLength, bool perSpan);

// The parts of JournalStart that are not a template.
void JournalBeginStart(HJOURNAL hj, bool withBase, IPT length);
void JournalBaseBytes(HJOURNAL hj, const char* bytes, std::size_t n);
void JournalEndStart(HJOURNAL hj);

template <class ForEachPiece>
void JournalStart(HJOURNAL hj, bool withBase, IPT length, ForEachPiece&& forEachPiece)
{
    JournalBeginStart(hj, withBase, length);
    if (withBase)
        forEachPiece([hj](const char* p, std::size_t n) { JournalBaseBytes(hj, p, n); });
    JournalEndStart(hj);
}

} // namespace dosimpl
