// Encoding and decoding the frames of a journal file.
#include "dos/journalformat.h"

#include <cstring>
#include <xxhash.h>

namespace dosimpl {

namespace {

// Copies the value's own bytes, so the width of T is part of the file format, and Reader::Get must
// read with the same type.
template <class T>
void Put(std::string& out, T value)
{
    static_assert(std::is_integral_v<T>);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T)); // x86-64 and every Debian target we build for: little endian
    out.append(bytes, sizeof(T));
}

// Seven bits to a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02,
// and values below 128 take one byte.
void PutVarint(std::string& out, std::uint32_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<char>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Keeps the low 32 bits of the hash. FrameWriter::End must cut its digest the same way, as
// ParseJournal checks both kinds of frame with this function.
std::uint32_t Check(const char* frame, std::size_t n)
{
    return static_cast<std::uint32_t>(XXH3_64bits(frame, n));
}

// Opens a frame in out; the payload follows; CloseFrame finishes it.
std::size_t OpenFrame(std::string& out, char kind)
{
    // An offset and not a pointer, because out may move in memory as the payload grows.
    const std::size_t start = out.size();
    Put<std::uint32_t>(out, 0);
    out.push_back(kind);
    return start;
}

void CloseFrame(std::string& out, std::size_t start)
{
    // The 5 bytes left out are the length field and the kind. A code page frame has 9 bytes at
    // this point, so n is 4, and the check makes it 13 in all. The length must be in place before
    // the check is taken, which covers it too.
    const auto n = static_cast<std::uint32_t>(out.size() - start - 5);
    std::memcpy(out.data() + start, &n, sizeof n);
    Put<std::uint32_t>(out, Check(out.data() + start, out.size() - start));
}

// Reads a payload front to back; any read past its end marks it bad.
class Reader {
public:
    // Holds only a view, so the bytes must outlive the reader. Once bad, it stays bad, so a caller
    // may read several fields and ask Bad() once at the end.
    explicit Reader(std::string_view bytes) : rest_(bytes) {}
    bool Bad() const { return bad_; }
    bool AtEnd() const { return rest_.empty(); }
    template <class T>
    T Get()
    {
        T value{};
        if (rest_.size() < sizeof(T)) {
            bad_ = true;
            return value;
        }
        std::memcpy(&value, rest_.data(), sizeof(T));
        rest_.remove_prefix(sizeof(T));
        return value;
    }
    std::uint32_t Varint()
    {
        std::uint32_t value = 0;
        // Shifts 0 to 28 allow five bytes, enough for 32 bits; a fifth byte that still announces
        // another marks the payload bad. AC 02 gives 44 + (2 << 7) = 300.
        for (int shift = 0; shift < 35; shift += 7) {
            const auto byte = Get<std::uint8_t>();
            if (bad_)
                return 0;
            value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
        bad_ = true;
        return 0;
    }
    std::string Bytes(std::size_t n)
    {
        // The size is tested before anything is copied, so a huge count read from a damaged
        // payload allocates nothing.
        if (rest_.size() < n) {
            bad_ = true;
            return {};
        }
        std::string bytes(rest_.substr(0, n));
        rest_.remove_prefix(n);
        return bytes;
    }
    std::string Rest() { return Bytes(rest_.size()); }

private:
    std::string_view rest_;
    bool bad_ = false;
};

// The fields carry no tags: their order and widths must match AppendHeaderFrame exactly.
bool ReadHeader(Reader& r, JOURNALHEADER* h)
{
    h->path = r.Bytes(r.Get<std::uint32_t>());
    h->codePage = r.Get<std::uint32_t>();
    h->identity.device = r.Get<std::uint64_t>();
    h->identity.inode = r.Get<std::uint64_t>();
    h->identity.size = r.Get<std::int64_t>();
    h->identity.mtimeNs = r.Get<std::int64_t>();
    h->identity.fLink = r.Get<std::uint8_t>();
    h->hash = r.Get<std::uint64_t>();
    h->length = r.Get<std::int64_t>();
    return !r.Bad();
}

bool ReadChange(char kind, Reader& r, JOURNALRECORD* rec)
{
    switch (kind) {
    case 'I':
        rec->op = JournalOp::Insert;
        rec->pos = r.Get<IPT>();
        // An insert stores no byte count; whatever follows the position is the text.
        rec->bytes = r.Rest();
        return !r.Bad() && rec->pos >= 0;
    case 'D':
        rec->op = JournalOp::Delete;
        rec->pos = r.Get<IPT>();
        rec->length = r.Get<IPT>();
        return !r.Bad() && r.AtEnd() && rec->pos >= 0 && rec->length >= 0;
    case 'S': {
        rec->op = JournalOp::Spans;
        const auto count = r.Get<std::uint32_t>();
        rec->length = r.Get<IPT>();
        rec->newLength = r.Get<IPT>();
        rec->perSpan = r.Get<std::uint8_t>() != 0;
        rec->bytes = r.Bytes(r.Get<std::uint32_t>());
        // The product is taken in 64 bits, so a large count cannot wrap round to a size that
        // happens to match. Three spans of 2 new bytes each need 6 bytes with perSpan, 2 without.
        // DosJournalApply relies on this when it cuts bytes up by span.
        if (r.Bad() || rec->length < 0 || rec->newLength < 0 ||
            rec->bytes.size() != (rec->perSpan ? std::uint64_t{count} * rec->newLength : std::uint64_t(rec->newLength)))
            return false;
        rec->positions.resize(count);
        std::int64_t pos = 0;
        for (auto& p : rec->positions) {
            // Positions are stored as distances from the one before: 10, 15, 375 stand for 10, 25,
            // 400. The sum is 64 bits wide, so it passes the limit below instead of wrapping.
            pos += r.Varint();
            if (pos > 0x7FFFFFFF)
                return false;
            p = static_cast<IPT>(pos);
        }
        return !r.Bad() && r.AtEnd();
    }
    default:
        return false;
    }
}

} // namespace

void AppendHeaderFrame(std::string& out, const JOURNALHEADER& h)
{
    const std::size_t start = OpenFrame(out, kHeaderFrame);
    // The path needs its length in front because other fields follow it; in a save frame it comes
    // last and does without.
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(h.path.size()));
    out += h.path;
    Put<std::uint32_t>(out, h.codePage);
    Put<std::uint64_t>(out, h.identity.device);
    Put<std::uint64_t>(out, h.identity.inode);
    Put<std::int64_t>(out, h.identity.size);
    Put<std::int64_t>(out, h.identity.mtimeNs);
    Put<std::uint8_t>(out, h.identity.fLink ? 1 : 0);
    Put<std::uint64_t>(out, h.hash);
    Put<std::int64_t>(out, h.length);
    CloseFrame(out, start);
}

void AppendInsertFrame(std::string& out, IPT pos, const char* bytes, IPT n)
{
    const std::size_t start = OpenFrame(out, 'I');
    Put<IPT>(out, pos);
    out.append(bytes, static_cast<std::size_t>(n));
    CloseFrame(out, start);
}

void AppendDeleteFrame(std::string& out, IPT pos, IPT n)
{
    const std::size_t start = OpenFrame(out, 'D');
    Put<IPT>(out, pos);
    Put<IPT>(out, n);
    CloseFrame(out, start);
}

void AppendCodePageFrame(std::string& out, ULONG codePage)
{
    const std::size_t start = OpenFrame(out, kCodePageFrame);
    Put<std::uint32_t>(out, codePage);
    CloseFrame(out, start);
}

void AppendSaveFrame(std::string& out, const std::string& path, ULONGLONG hash, LONGLONG length)
{
    const std::size_t start = OpenFrame(out, kSaveFrame);
    Put<std::uint64_t>(out, hash);
    Put<std::int64_t>(out, length);
    out += path;
    CloseFrame(out, start);
}

// Replaces oldLength bytes at each position, with one shared text or, with perSpan, a text of
// newLength bytes for each. Positions must ascend and refer to the text before any of the spans is
// replaced, which is how DosJournalApply reads them.
void AppendSpansFrame(std::string& out, const IPT* positions, std::size_t count, IPT oldLength, const char* bytes,
                      IPT newLength, bool perSpan)
{
    const std::size_t start = OpenFrame(out, 'S');
    const std::size_t byteCount = perSpan ? count * static_cast<std::size_t>(newLength) : static_cast<std::size_t>(newLength);
    // Only an estimate, with two bytes for each distance; out still grows if they take more.
    out.reserve(out.size() + 21 + byteCount + count * 2 + 4);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(count));
    Put<IPT>(out, oldLength);
    Put<IPT>(out, newLength);
    Put<std::uint8_t>(out, perSpan ? 1 : 0);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(byteCount));
    out.append(bytes, byteCount);
    IPT last = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A descending position would turn into a huge unsigned distance, which ReadChange
        // refuses.
        PutVarint(out, static_cast<std::uint32_t>(positions[i] - last));
        last = positions[i];
    }
    CloseFrame(out, start);
}

// Writes a frame whose payload comes in pieces. The length goes in first and is never corrected,
// so the Add calls must come to exactly payloadSize bytes, and nothing else may be appended to out
// until End; WriteOut leaves the pending frames alone while a base is being written.
FrameWriter::FrameWriter(std::string& out, char kind, std::uint32_t payloadSize)
    : out_(out), start_(out.size()), state_(XXH3_createState())
{
    Put<std::uint32_t>(out_, payloadSize);
    out_.push_back(kind);
    out_.reserve(out_.size() + payloadSize + 4);
    XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

FrameWriter::~FrameWriter() { XXH3_freeState(static_cast<XXH3_state_t*>(state_)); }

void FrameWriter::Add(const char* bytes, std::size_t n) { out_.append(bytes, n); }

void FrameWriter::End()
{
    auto* state = static_cast<XXH3_state_t*>(state_);
    // Hashes the length, kind and payload in one go; the streaming digest equals the one-shot hash
    // that Check takes of the same bytes.
    XXH3_64bits_update(state, out_.data() + start_, out_.size() - start_);
    Put<std::uint32_t>(out_, static_cast<std::uint32_t>(XXH3_64bits_digest(state)));
}

// Returns the offset just after the last frame accepted, or 0 when the magic or a valid header
// frame is missing. DosJournalTake cuts the file there, so a frame torn by a crash costs only
// itself and what follows it.
std::size_t ParseJournal(std::string_view file, JOURNALCONTENTS* contents)
{
    *contents = {};
    if (file.substr(0, kJournalMagic.size()) != kJournalMagic)
        return 0;
    std::size_t at = kJournalMagic.size();
    bool header = false;
    for (;;) {
        // The smallest frame has 9 bytes: length 4, kind 1, check 4.
        if (file.size() - at < 9)
            break;
        std::uint32_t n;
        std::memcpy(&n, file.data() + at, sizeof n);
        // Subtracting on the left keeps a wild n from overflowing a sum. With 20 bytes left, an n
        // of 11 just fits and 12 ends the reading.
        if (file.size() - at - 9 < n)
            break;
        std::uint32_t check;
        std::memcpy(&check, file.data() + at + 5 + n, sizeof check);
        if (check != Check(file.data() + at, 5 + std::size_t{n}))
            break;
        const char kind = file[at + 4];
        Reader r(file.substr(at + 5, n));
        if (!header) {
            // Without a header nothing else can be used, so a bad first frame rejects the whole
            // file, while a bad later one only ends the loop.
            if (kind != kHeaderFrame || !ReadHeader(r, &contents->header))
                return 0;
            header = true;
        } else if (kind == kBaseFrame && !contents->hasBase && contents->records.empty()) {
            contents->base = r.Rest();
            contents->hasBase = true;
        } else if (kind == kCodePageFrame) {
            const auto codePage = r.Get<std::uint32_t>();
            if (r.Bad() || !r.AtEnd())
                break;
            // Set only after the frame has proved whole; the last code page frame wins.
            contents->header.codePage = codePage;
        } else if (kind == kSaveFrame) {
            JOURNALSAVE save;
            save.hash = r.Get<std::uint64_t>();
            save.length = r.Get<std::int64_t>();
            save.path = r.Rest();
            if (r.Bad())
                break;
            // Tells how many of the changes came before the save. A later save frame replaces this
            // one.
            save.records = contents->records.size();
            contents->save = std::move(save);
            contents->saving = true;
        } else {
            JOURNALRECORD rec{};
            if (!ReadChange(kind, r, &rec))
                break;
            contents->records.push_back(std::move(rec));
        }
        // Reached only by accepted frames; each break above leaves at on the start of the refused
        // one.
        at += 9 + std::size_t{n};
    }
    // JournalWantsBase asks for no base when the path is empty, so no base frame is expected here.
    if (header && contents->header.path.empty())
        contents->hasBase = true; // a new document starts from no text
    return header ? at : 0;
}

} // namespace dosimpl
