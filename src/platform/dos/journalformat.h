// The bytes of a journal file: a magic, then frames. Each frame is
//
//   u32 n | u8 kind | n bytes of payload | u32 check
//
// where check is the low half of the XXH3 hash of everything before it in
// the frame, so a frame cut short or damaged by a crash is found and the
// journal ends before it. The first frame is the header ('H'); a base ('B')
// may follow; then one frame per change ('I', 'D', 'S'), among them a code
// page chosen ('C') and a save about to put the text in place ('W'). Numbers are little
// endian; the positions of a span frame are deltas in LEB128.
#pragma once

#include "../pmjournal.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dosimpl {

inline constexpr std::string_view kJournalMagic = "QVJRNL01";
inline constexpr char kHeaderFrame = 'H';
inline constexpr char kBaseFrame = 'B';
inline constexpr char kCodePageFrame = 'C';
inline constexpr char kSaveFrame = 'W';

// Appends whole frames to out.
void AppendHeaderFrame(std::string& out, const JOURNALHEADER& header);
void AppendInsertFrame(std::string& out, IPT pos, const char* bytes, IPT n);
void AppendDeleteFrame(std::string& out, IPT pos, IPT n);
void AppendCodePageFrame(std::string& out, ULONG codePage);
void AppendSaveFrame(std::string& out, const std::string& path, ULONGLONG hash, LONGLONG length);
void AppendSpansFrame(std::string& out, const IPT* positions, std::size_t count, IPT oldLength, const char* bytes,
                      IPT newLength, bool perSpan);

// A frame written piece by piece, for a payload too large to copy first
// (a base): Begin with the payload's size, Add exactly that many bytes, End.
class FrameWriter {
public:
    FrameWriter(std::string& out, char kind, std::uint32_t payloadSize);
    ~FrameWriter();
    void Add(const char* bytes, std::size_t n);
    void End();

private:
    std::string& out_;
    std::size_t start_;
    void* state_;
};

// Reads the frames of a whole journal file. Returns the length of the part
// that holds whole frames (0 when the magic or the header is not whole).
std::size_t ParseJournal(std::string_view file, JOURNALCONTENTS* contents);

} // namespace dosimpl
