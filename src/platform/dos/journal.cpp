// Journals of unsaved changes: recording into memory, the writer thread that
// puts the frames on disk, and taking over journals left behind.
//
// A journal's file is locked (flock) by the program that writes it for as
// long as it is open, so a program that starts while another runs leaves the
// other's journals alone; the lock dies with its process, however it ends.
#include "dos/journal.h"

#include "dos/dosinternal.h"
#include "dos/journalformat.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <xxhash.h>

using Clock = std::chrono::steady_clock;

// Everything the recorder hands over is under m; the file is under io, which
// the writer holds while it writes, so that recording never waits for a disk.
struct Journal {
    std::string folder;
    JOURNALHEADER header;

    std::mutex m;
    std::string pending; // whole frames not yet written
    // The last insert, while typing may still extend it (or Backspace take
    // back its end): ten thousand typed characters are a few frames.
    bool openInsert = false;
    IPT openPos = 0;
    std::string openBytes;
    bool started = false;
    // Since when changes wait to be written (waiting: there are some).
    bool waiting = false;
    Clock::time_point waitingSince{};
    std::unique_ptr<dosimpl::FrameWriter> base;
    bool failed = false;
    bool failureTold = true;
    std::string failure;

    std::mutex io;
    int fd = -1;
    std::string path;
    bool unsynced = false;
    Clock::time_point lastSync{};
};

namespace {

// Changes are written once they have waited kWriteAfter, looked at every
// kWriterTick: while the user types, about once a second, and never more
// than a second after a change.
constexpr auto kWriteAfter = std::chrono::milliseconds(700);
constexpr auto kWriterTick = std::chrono::milliseconds(200);
constexpr auto kSyncEvery = std::chrono::seconds(3);
constexpr IPT kLongestOpenInsert = 4096;
constexpr std::string_view kJournalSuffix = ".qvj";

// ---- Recording (under Journal::m) -------------------------------------------------

void NoteWaiting(Journal& j)
{
    if (!j.waiting) {
        j.waiting = true;
        j.waitingSince = Clock::now();
    }
}

void FinishOpenInsert(Journal& j)
{
    if (!j.openInsert)
        return;
    if (!j.openBytes.empty())
        dosimpl::AppendInsertFrame(j.pending, j.openPos, j.openBytes.data(), static_cast<IPT>(j.openBytes.size()));
    j.openInsert = false;
    j.openBytes.clear();
}

// ---- Files -----------------------------------------------------------------------

std::string ErrnoText(int err)
{
    char buffer[128];
    return strerror_r(err, buffer, sizeof buffer);
}

// Makes folder and the folders above it that are missing, each 0700.
bool MakeFolders(const std::string& folder, int* err)
{
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *err = errno;
            return false;
        }
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *err = ENOTDIR;
        return false;
    }
    return true;
}

bool WriteAll(int fd, const char* p, std::size_t n, int* err)
{
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

void SyncFolder(const std::string& folder)
{
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Makes the journal's file, locked before it gets its name, so that no
// program looking for journals left behind ever takes it.
bool CreateFile(Journal& j, int* err)
{
    if (!MakeFolders(j.folder, err))
        return false;
    static std::atomic<unsigned> serial{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::string name = j.folder + "/" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) +
                             "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + std::string(kJournalSuffix);
    const std::string partial = name + ".new";
    const int fd = ::open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        !WriteAll(fd, dosimpl::kJournalMagic.data(), dosimpl::kJournalMagic.size(), err) ||
        ::rename(partial.c_str(), name.c_str()) != 0) {
        if (*err == 0)
            *err = errno;
        ::unlink(partial.c_str());
        ::close(fd);
        return false;
    }
    SyncFolder(j.folder);
    j.fd = fd;
    j.path = name;
    return true;
}

// Under io. The journal stops: its file goes (it would recover a text that
// misses changes), and what is recorded from now on is dropped.
void FailJournal(Journal& j, int err)
{
    if (j.fd >= 0) {
        ::unlink(j.path.c_str());
        ::close(j.fd);
        j.fd = -1;
    }
    std::lock_guard lock(j.m);
    j.failed = true;
    j.failureTold = false;
    j.failure = ErrnoText(err);
    std::string().swap(j.pending);
    j.openInsert = false;
    std::string().swap(j.openBytes);
}

// Writes what is pending; flushes it to disk when sync, or when the last
// flush is kSyncEvery ago.
void WriteOut(Journal& j, bool sync)
{
    std::lock_guard io(j.io);
    std::string data;
    {
        std::lock_guard lock(j.m);
        if (j.failed || j.base)
            return;
        if (sync || (j.waiting && Clock::now() - j.waitingSince >= kWriteAfter)) {
            FinishOpenInsert(j);
            data.swap(j.pending);
            j.waiting = false;
        }
    }
    const bool due = sync || Clock::now() - j.lastSync >= kSyncEvery;
    if (data.empty() && !(j.unsynced && due))
        return;
    int err = 0;
    if (j.fd < 0 && !CreateFile(j, &err)) {
        FailJournal(j, err);
        return;
    }
    if (!WriteAll(j.fd, data.data(), data.size(), &err)) {
        FailJournal(j, err);
        return;
    }
    j.unsynced = true;
    if (due) {
        if (::fdatasync(j.fd) != 0) {
            FailJournal(j, errno);
            return;
        }
        j.unsynced = false;
        j.lastSync = Clock::now();
    }
}

// ---- The writer thread -------------------------------------------------------------

// One thread for every journal; it lives as long as the program. A journal
// is taken off its list before it is freed, under the list's lock, which
// the thread holds while it writes.
struct Writer {
    std::mutex m;
    std::vector<Journal*> journals;
    bool running = false;
};

Writer& TheWriter()
{
    static Writer* writer = new Writer; // never destroyed: the thread may outlive static destruction
    return *writer;
}

void WriterLoop()
{
    Writer& w = TheWriter();
    for (;;) {
        std::this_thread::sleep_for(kWriterTick);
        std::lock_guard lock(w.m);
        for (Journal* j : w.journals)
            WriteOut(*j, false);
    }
}

void Register(Journal* j)
{
    Writer& w = TheWriter();
    std::lock_guard lock(w.m);
    w.journals.push_back(j);
    if (!w.running) {
        w.running = true;
        std::thread(WriterLoop).detach();
    }
}

void Unregister(Journal* j)
{
    Writer& w = TheWriter();
    std::lock_guard lock(w.m);
    w.journals.erase(std::remove(w.journals.begin(), w.journals.end(), j), w.journals.end());
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

bool EndsWith(const std::string& s, std::string_view suffix)
{
    return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// ---- Hashes ------------------------------------------------------------------------

struct TextHash {
    XXH3_state_t* state;
};

HHASH DosHashStart()
{
    auto* hh = new TextHash{XXH3_createState()};
    XXH3_64bits_reset(hh->state);
    return hh;
}

void DosHashAdd(HHASH hh, const void* bytes, std::size_t n)
{
    if (hh)
        XXH3_64bits_update(hh->state, bytes, n);
}

ULONGLONG DosHashEnd(HHASH hh)
{
    if (!hh)
        return 0;
    const ULONGLONG hash = XXH3_64bits_digest(hh->state);
    XXH3_freeState(hh->state);
    delete hh;
    return hash;
}

// ---- The program's side -------------------------------------------------------------

std::string DosRecoveryFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string base = state && state[0] == '/' ? std::string(state) : HomeFolder() + "/.local/state";
    return base + "/quorvane/recovery";
}

HJOURNAL DosJournalOpen(const std::string& folder, const JOURNALHEADER& header)
{
    auto* j = new Journal;
    j->folder = folder;
    j->header = header;
    Register(j);
    return j;
}

APIRET DosJournalFlush(HJOURNAL hj)
{
    if (!hj)
        return ERROR_INVALID_HANDLE;
    WriteOut(*hj, true);
    std::lock_guard lock(hj->m);
    return hj->failed ? ERROR_WRITE_FAULT : NO_ERROR;
}

void DosJournalClose(HJOURNAL hj, BOOL fRemove)
{
    if (!hj)
        return;
    Unregister(hj);
    if (!fRemove)
        WriteOut(*hj, true);
    {
        // The lock must end before the journal (and its mutex) goes.
        std::lock_guard io(hj->io);
        if (hj->fd >= 0) {
            if (fRemove)
                ::unlink(hj->path.c_str()); // while locked: nobody takes it in between
            ::close(hj->fd);
        }
    }
    delete hj;
}

BOOL DosJournalFailed(HJOURNAL hj, std::string* reason)
{
    if (!hj)
        return FALSE;
    std::lock_guard lock(hj->m);
    if (hj->failureTold)
        return FALSE;
    hj->failureTold = true;
    *reason = hj->failure;
    return TRUE;
}

std::string DosJournalPath(HJOURNAL hj)
{
    if (!hj)
        return {};
    std::lock_guard io(hj->io);
    return hj->path;
}

void DosJournalCodePage(HJOURNAL hj, ULONG codePage)
{
    if (!hj)
        return;
    std::lock_guard lock(hj->m);
    if (hj->header.codePage == codePage)
        return;
    hj->header.codePage = codePage; // the header frame, when the journal starts later
    if (!hj->started || hj->failed)
        return;
    NoteWaiting(*hj);
    FinishOpenInsert(*hj);
    dosimpl::AppendCodePageFrame(hj->pending, codePage);
}

APIRET DosJournalSaving(HJOURNAL hj, const std::string& path, ULONGLONG hash, LONGLONG length)
{
    if (!hj)
        return ERROR_INVALID_HANDLE;
    {
        std::lock_guard lock(hj->m);
        if (!hj->started) // no change since the text was loaded or saved: no file
            return NO_ERROR;
        if (!hj->failed) {
            FinishOpenInsert(*hj);
            dosimpl::AppendSaveFrame(hj->pending, path, hash, length);
        }
    }
    return DosJournalFlush(hj);
}

APIRET DosHashFile(PCSZ path, ULONGLONG* hash, LONGLONG* length)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return dosimpl::FailErrno(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) { // a FIFO or device is no saved text
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    std::vector<char> buffer(1 << 20);
    HHASH hh = DosHashStart();
    LONGLONG total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            DosHashEnd(hh);
            return dosimpl::FailErrno(err);
        }
        if (n == 0)
            break;
        DosHashAdd(hh, buffer.data(), static_cast<std::size_t>(n));
        total += n;
    }
    ::close(fd);
    *hash = DosHashEnd(hh);
    *length = total;
    return NO_ERROR;
}

std::vector<std::string> DosJournalsLeft(const std::string& folder)
{
    std::vector<std::pair<LONGLONG, std::string>> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    while (const dirent* entry = ::readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        if (!EndsWith(entry->d_name, kJournalSuffix))
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            found.emplace_back(static_cast<LONGLONG>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, path);
        ::close(fd);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [time, path] : found)
        paths.push_back(std::move(path));
    return paths;
}

APIRET DosJournalTake(PCSZ path, HJOURNAL* phj, JOURNALCONTENTS* contents)
{
    *phj = nullptr;
    const int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return dosimpl::FailErrno(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return ERROR_SHARING_VIOLATION;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) { // removed by its program just before it let go
        ::close(fd);
        return ERROR_FILE_NOT_FOUND;
    }
    std::string file(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < file.size()) {
        const ssize_t n = ::pread(fd, file.data() + got, file.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    file.resize(got);
    const std::size_t whole = dosimpl::ParseJournal(file, contents);
    if (whole == 0) {
        ::close(fd);
        return ERROR_INVALID_DATA;
    }
    contents->lastChangeNs = static_cast<LONGLONG>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // What follows the last whole frame is cut off, so that new frames follow it.
    if (whole < file.size() && ::ftruncate(fd, static_cast<off_t>(whole)) != 0) {
        ::close(fd);
        return dosimpl::FailErrno(errno, true);
    }
    ::lseek(fd, 0, SEEK_END);
    auto* j = new Journal;
    j->folder = path;
    j->folder.erase(j->folder.rfind('/') == std::string::npos ? 0 : j->folder.rfind('/'));
    j->header = contents->header;
    j->started = true;
    j->fd = fd;
    j->path = path;
    Register(j);
    *phj = j;
    return NO_ERROR;
}

void DosJournalApply(const JOURNALRECORD& r, std::string* text)
{
    switch (r.op) {
    case JournalOp::Insert:
        text->insert(static_cast<std::size_t>(r.pos), r.bytes);
        break;
    case JournalOp::Delete:
        text->erase(static_cast<std::size_t>(r.pos), static_cast<std::size_t>(r.length));
        break;
    case JournalOp::Spans: {
        std::string out;
        std::size_t from = 0;
        for (std::size_t i = 0; i < r.positions.size(); ++i) {
            const auto at = static_cast<std::size_t>(r.positions[i]);
            out.append(*text, from, at - from);
            if (r.perSpan)
                out.append(r.bytes, i * static_cast<std::size_t>(r.newLength), static_cast<std::size_t>(r.newLength));
            else
                out += r.bytes;
            from = at + static_cast<std::size_t>(r.length);
        }
        out.append(*text, std::min(from, text->size()));
        text->swap(out);
        break;
    }
    }
}

// ---- The recorder's side ------------------------------------------------------------

namespace dosimpl {

bool JournalStarted(HJOURNAL hj)
{
    std::lock_guard lock(hj->m);
    return hj->started;
}

bool JournalWantsBase(HJOURNAL hj, IPT length)
{
    return !hj->header.path.empty() && length <= JOURNAL_BASE_LIMIT;
}

void JournalBeginStart(HJOURNAL hj, bool withBase, IPT length)
{
    std::lock_guard lock(hj->m);
    hj->started = true;
    if (hj->failed)
        return;
    AppendHeaderFrame(hj->pending, hj->header);
    if (withBase)
        hj->base = std::make_unique<FrameWriter>(hj->pending, kBaseFrame, static_cast<std::uint32_t>(length));
}

void JournalBaseBytes(HJOURNAL hj, const char* bytes, std::size_t n)
{
    std::lock_guard lock(hj->m);
    if (hj->base)
        hj->base->Add(bytes, n);
}

void JournalEndStart(HJOURNAL hj)
{
    std::lock_guard lock(hj->m);
    if (hj->base) {
        hj->base->End();
        hj->base.reset();
    }
}

void JournalInsert(HJOURNAL hj, IPT pos, const char* bytes, IPT n)
{
    std::lock_guard lock(hj->m);
    if (hj->failed)
        return;
    NoteWaiting(*hj);
    if (hj->openInsert && pos == hj->openPos + static_cast<IPT>(hj->openBytes.size()) &&
        static_cast<IPT>(hj->openBytes.size()) + n <= kLongestOpenInsert) {
        hj->openBytes.append(bytes, static_cast<std::size_t>(n));
        return;
    }
    FinishOpenInsert(*hj);
    if (n > kLongestOpenInsert) {
        AppendInsertFrame(hj->pending, pos, bytes, n);
        return;
    }
    hj->openInsert = true;
    hj->openPos = pos;
    hj->openBytes.assign(bytes, static_cast<std::size_t>(n));
}

void JournalDelete(HJOURNAL hj, IPT pos, IPT n)
{
    std::lock_guard lock(hj->m);
    if (hj->failed)
        return;
    NoteWaiting(*hj);
    const IPT openEnd = hj->openPos + static_cast<IPT>(hj->openBytes.size());
    if (hj->openInsert && pos >= hj->openPos && pos + n == openEnd) {
        hj->openBytes.resize(static_cast<std::size_t>(pos - hj->openPos)); // Backspace over what was just typed
        return;
    }
    FinishOpenInsert(*hj);
    AppendDeleteFrame(hj->pending, pos, n);
}

void JournalSpans(HJOURNAL hj, const IPT* positions, std::size_t count, IPT oldLength, const char* bytes,
                  IPT newLength, bool perSpan)
{
    std::lock_guard lock(hj->m);
    if (hj->failed)
        return;
    NoteWaiting(*hj);
    FinishOpenInsert(*hj);
    AppendSpansFrame(hj->pending, positions, count, oldLength, bytes, newLength, perSpan);
}

} // namespace dosimpl
