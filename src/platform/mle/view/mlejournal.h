// The edit control's side of a journal: recording every change of its text
// into the journal it was given, and replaying a journal's records.
#pragma once

#include "mle/editor/editor.h"
#include "pmjournal.h"

namespace mle {

class JournalRecorder : public EditRecorder {
public:
    explicit JournalRecorder(HJOURNAL journal) : journal_(journal) {}
    void Inserting(const TextDoc& doc, IPT pos, const char* bytes, IPT n) override;
    void Deleting(const TextDoc& doc, IPT pos, IPT n) override;
    void Changing(const TextDoc& doc) override;
    void ReplacingSpans(const TextDoc& doc, const IPT* positions, std::size_t count, IPT oldLength,
                        const char* newBytes, IPT newLength, bool perSpan) override;
    // The bytes are shown and saved in another code page from now on.
    void CodePageChanged(ULONG codePage) { DosJournalCodePage(journal_, codePage); }

private:
    // Before the first change: the journal's header, and the text the
    // changes start from when the journal keeps it.
    void Start(const TextDoc& doc);

    HJOURNAL journal_;
    bool started_ = false;
};

// Applies the records to the editor's text in order. False, with the text as
// far as it got, when a record does not fit the text (the journal does not
// belong to it).
bool ReplayJournal(Editor& editor, const JOURNALCONTENTS& contents);

} // namespace mle
