// Recording into a journal and replaying one.
#include "mle/view/mlejournal.h"

#include "dos/journal.h"

#include <algorithm>

namespace mle {

// Records text changes in a journal and applies such records to an editor again. Whichever
// recorder hook comes first runs Start, which notes the length and, if the journal wants it, the
// text the changes begin from; the hooks therefore need the document as it was before the change.
// Replay works through DeleteRange and Import, each record building on the text the previous one
// left, and stops at the first that does not fit.
void JournalRecorder::Start(const TextDoc& doc)
{
    started_ = true;
    if (dosimpl::JournalStarted(journal_))
        return; // a journal taken over from an earlier run goes on where it ended
    const IPT length = doc.Length();
    dosimpl::JournalStart(journal_, dosimpl::JournalWantsBase(journal_, length), length, [&doc, length](auto&& add) {
        doc.ForEachPiece(0, length, [&add](const char* p, IPT n) { add(p, static_cast<std::size_t>(n)); });
    });
}

void JournalRecorder::Inserting(const TextDoc& doc, IPT pos, const char* bytes, IPT n)
{
    if (!started_)
        Start(doc);
    dosimpl::JournalInsert(journal_, pos, bytes, n);
}

void JournalRecorder::Changing(const TextDoc& doc)
{
    // No record is written here; the call only makes sure the starting text is captured while it
    // is still unchanged.
    if (!started_)
        Start(doc);
}

void JournalRecorder::Deleting(const TextDoc& doc, IPT pos, IPT n)
{
    if (!started_)
        Start(doc);
    dosimpl::JournalDelete(journal_, pos, n);
}

void JournalRecorder::ReplacingSpans(const TextDoc& doc, const IPT* positions, std::size_t count, IPT oldLength,
                                     const char* newBytes, IPT newLength, bool perSpan)
{
    if (!started_)
        Start(doc);
    dosimpl::JournalSpans(journal_, positions, count, oldLength, newBytes, newLength, perSpan);
}

namespace {

// Spans are replayed a stretch at a time, from the last stretch back so the
// positions before it stay valid: the stretch's text is rebuilt with its
// replacements and put in its place.
constexpr IPT kReplayStretch = 4 << 20;

bool ReplaySpans(Editor& editor, const JOURNALRECORD& r)
{
    const auto& at = r.positions;
    std::size_t end = at.size();
    const IPT length = editor.Doc().Length();
    // Spans must ascend without overlapping: with length 3, positions 10 and 13 pass, 10 and 12 do
    // not. This is checked before any edit, and the subtractions below rely on it.
    for (std::size_t i = 1; i < at.size(); ++i)
        if (at[i] < at[i - 1] + r.length)
            return false;
    if (!at.empty() && (at.front() < 0 || at.back() > length - r.length))
        return false;
    std::string stretch;
    while (end > 0) {
        const IPT stop = at[end - 1] + r.length;
        std::size_t begin = end - 1;
        // The stretch grows backwards while its old text stays within the limit. One span is taken
        // whatever its length, so the outer loop always moves on.
        while (begin > 0 && stop - at[begin - 1] <= kReplayStretch)
            --begin;
        const IPT start = at[begin];
        const std::string old = editor.Doc().Text(start, stop - start);
        stretch.clear();
        IPT from = start;
        for (std::size_t i = begin; i < end; ++i) {
            // Copies the text kept between two spans. With one-byte spans at 5 and 8 over "XabX"
            // and the replacement "YY", the stretch becomes "YYabYY". It ends with a span, so no
            // tail is left to copy.
            stretch.append(old, static_cast<std::size_t>(from - start), static_cast<std::size_t>(at[i] - from));
            // The index counts through the whole record, not the stretch: with newLength 3, span 2
            // takes bytes 6 to 8.
            if (r.perSpan)
                stretch.append(r.bytes, i * static_cast<std::size_t>(r.newLength), static_cast<std::size_t>(r.newLength));
            else
                stretch += r.bytes;
            from = at[i] + r.length;
        }
        editor.DeleteRange(start, stop - start);
        if (editor.Import(start, stretch) != static_cast<IPT>(stretch.size()))
            return false;
        end = begin;
    }
    return true;
}

} // namespace

bool ReplayJournal(Editor& editor, const JOURNALCONTENTS& contents)
{
    for (const JOURNALRECORD& r : contents.records) {
        // Read anew for each record, since positions refer to the text after the records before
        // it.
        const IPT length = editor.Doc().Length();
        switch (r.op) {
        case JournalOp::Insert:
            // A position equal to the length is valid and appends.
            if (r.pos > length || editor.Import(r.pos, r.bytes) != static_cast<IPT>(r.bytes.size()))
                return false;
            break;
        case JournalOp::Delete:
            // Summed in 64 bits, so that two large 32-bit values cannot wrap round and pass the
            // check.
            if (r.pos + static_cast<std::int64_t>(r.length) > length)
                return false;
            editor.DeleteRange(r.pos, r.length);
            break;
        case JournalOp::Spans:
            if (!ReplaySpans(editor, r))
                return false;
            break;
        }
    }
    return true;
}

} // namespace mle
