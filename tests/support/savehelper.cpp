// A program that saves the bytes of one file into another as the editor
// does (in pieces of the editor's export size, then a commit), for tests
// that kill a save at random moments: save_helper TARGET SOURCE. Each piece
// of an in-place write takes a little longer, as on a slow disk, so that the
// moments a kill can damage the file are not a sliver of the whole save.
#include "pmdos.h"
#include "testhooks/faults.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::ifstream in(argv[2], std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    for (size_t piece = 0; piece <= bytes.size() / 0x10000; ++piece)
        DosRunBefore(DosOp::InPlaceWrite, 1, [] { ::usleep(300); });
    HFILE hf = 0;
    if (DosOpenReplacement(argv[1], &hf))
        return 3;
    constexpr size_t kChunk = 0x8F00;
    for (size_t pos = 0; pos < bytes.size(); pos += kChunk) {
        const ULONG want = static_cast<ULONG>(std::min(kChunk, bytes.size() - pos));
        ULONG written = 0;
        if (DosWrite(hf, bytes.data() + pos, want, &written) || written != want)
            return 4;
    }
    return DosCommitReplacement(hf) ? 5 : 0;
}
