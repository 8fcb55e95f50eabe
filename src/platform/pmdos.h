// Base services: files, paths, memory and threads over POSIX.
#pragma once

#include "pmtypes.h"

#include <string>
#include <vector>

using HFILE = ULONG;
using HDIR = ULONG;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;

// Return codes.
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_INVALID_ACCESS = 12;
inline constexpr APIRET ERROR_NO_MORE_FILES = 18;
inline constexpr APIRET ERROR_WRITE_FAULT = 29;
inline constexpr APIRET ERROR_READ_FAULT = 30;
inline constexpr APIRET ERROR_SHARING_VIOLATION = 32;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_OPEN_FAILED = 110;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_DISK_FULL = 112;
inline constexpr APIRET ERROR_INVALID_NAME = 123;
inline constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
// Not a regular file (a directory, FIFO, device or socket, or a file of a
// kernel pseudo file system such as /proc or /sys): never opened for
// reading. A directory's reason reads "Is a directory", wherever it is met.
inline constexpr APIRET ERROR_NOT_REGULAR_FILE = 0x10001;
// DosCommitReplacement: the new file is in place, but its directory could not
// be flushed, so the rename may not survive a crash. Not a failed replacement.
inline constexpr APIRET ERROR_DIR_NOT_FLUSHED = 0x10002;
// DosCommitReplacement: the target was swapped for another file (or a link)
// while it was being saved in place; nothing was written to it.
inline constexpr APIRET ERROR_NOT_SAME_FILE = 0x10003;
// DosCommitReplacement: the target is not as DosExpectReplacedFile described
// it; nothing was written to it and the handle stays open.
inline constexpr APIRET ERROR_FILE_CHANGED = 0x10004;

// A short human-readable reason for a return code of the calls below, taken
// from the system's own error of the failing call where there was one.
PCSZ DosErrorText(APIRET rc);

// DosOpen open flags (fsOpenFlags).
inline constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;

// DosOpen open mode (fsOpenMode).
inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr ULONG OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;

inline constexpr ULONG FILE_NORMAL = 0x0000;
inline constexpr ULONG FILE_READONLY = 0x0001;
inline constexpr ULONG FILE_HIDDEN = 0x0002;
inline constexpr ULONG FILE_DIRECTORY = 0x0010;

// Actions reported by DosOpen.
inline constexpr ULONG FILE_EXISTED = 1;
inline constexpr ULONG FILE_CREATED = 2;
inline constexpr ULONG FILE_TRUNCATED = 3;

// Opening for reading accepts only regular files (ERROR_NOT_REGULAR_FILE
// otherwise), so nothing blocks on a FIFO or reads a device or a kernel
// pseudo file without end.
APIRET DosOpen(PCSZ fileName, HFILE* phf, ULONG* pulAction, ULONG cbFile, ULONG ulAttribute, ULONG fsOpenFlags,
               ULONG fsOpenMode, PVOID peaop2);
// Reads until cbRead bytes are in or the file ends: a short count means the end.
APIRET DosRead(HFILE hf, PVOID buffer, ULONG cbRead, ULONG* pcbActual);
APIRET DosWrite(HFILE hf, const void* buffer, ULONG cbWrite, ULONG* pcbActual);
APIRET DosClose(HFILE hf);

// Moves the file position to ib bytes from the start, the current position or
// the end, and gives the new position from the start; 64-bit, for any size.
inline constexpr ULONG FILE_BEGIN = 0;
inline constexpr ULONG FILE_CURRENT = 1;
inline constexpr ULONG FILE_END = 2;
APIRET DosSetFilePtrL(HFILE hf, LONGLONG ib, ULONG method, LONGLONG* pibActual);

// Path information. Level FIL_STANDARD fills a FILESTATUS3.
inline constexpr ULONG FIL_STANDARD = 1;
struct FDATE {
    USHORT value;
};
struct FTIME {
    USHORT value;
};
struct FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
};
// NO_ERROR when the path exists; ERROR_FILE_NOT_FOUND when only its last
// component is missing; ERROR_PATH_NOT_FOUND when a directory on the way is
// missing or is not a directory.
APIRET DosQueryPathInfo(PCSZ pathName, ULONG infoLevel, PVOID info, ULONG cbInfo);
// Whether the caller may write to the existing file at path, as the system
// decides for its effective ids (FALSE also when it cannot be looked at).
BOOL DosQueryWritable(PCSZ pathName);
// The current directory of the process as an absolute path with its
// terminator, in the buffer of *pcbDirPath bytes. When it does not fit:
// ERROR_BUFFER_OVERFLOW, and *pcbDirPath is the size it needs. There are no
// drives: disk is not used.
APIRET DosQueryCurrentDir(ULONG disk, PSZ dirPath, ULONG* pcbDirPath);

// What tells one state of a file at a path from another: the file itself
// (device and inode, reached through a symbolic link), its size and its
// modification time in nanoseconds, and whether the path is itself a
// symbolic link.
struct FILEIDENTITY {
    ULONGLONG device;
    ULONGLONG inode;
    LONGLONG size;
    LONGLONG mtimeNs;
    BOOL fLink;
};
// NO_ERROR fills *pid. ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when no
// file is at the path: a symbolic link whose file is missing then sets fLink
// alone. Other codes when the path cannot be looked at.
APIRET DosQueryFileIdentity(PCSZ pathName, FILEIDENTITY* pid);

// Memory.
inline constexpr ULONG PAG_READ = 0x0001;
inline constexpr ULONG PAG_WRITE = 0x0002;
inline constexpr ULONG PAG_EXECUTE = 0x0004;
inline constexpr ULONG PAG_COMMIT = 0x0010;
APIRET DosAllocMem(PVOID* ppb, ULONG cb, ULONG flags);
APIRET DosFreeMem(PVOID pb);

// Safe replacement of a file's contents. DosOpenReplacement refuses an
// existing target the caller may not write to (ERROR_ACCESS_DENIED: a rename
// would replace it all the same) and a symbolic link the system will not
// follow for the caller (a link planted in a sticky shared folder); it
// removes the temporary files that earlier saves of the same target left
// when they were killed (see below), then creates an exclusive temporary file
// beside target (beside the file a symbolic link points to, so the link stays
// a link) and returns a handle for DosWrite. Where the folder is closed to
// the caller but the target is writable, the temporary file is made in the
// user's state folder ($XDG_STATE_HOME/quorvane, mode 0700) instead, and the
// commit writes in place. DosCommitReplacement flushes it to disk and puts it
// in place:
// - by rename, when that keeps what the target had: it gets the old file's
//   mode, owner, group, ACL and user.* extended attributes, replaces the
//   target and the directory is flushed. On any failure before the rename the
//   temporary file is removed and the target is as it was; a failed flush of
//   the directory after it gives ERROR_DIR_NOT_FLUSHED.
// - in place, when the target has more than one hard link, its owner, group
//   or attributes cannot be given to the temporary file, or the temporary
//   file is not beside it: the temporary file, complete and flushed, is first
//   renamed to a kept name (".NAME.qvkept-XXXXXX", see DosFindKeptTexts), then
//   the target is truncated, the text copied into it and flushed, and the
//   kept file removed, so the target keeps its inode, links, mode, owner and
//   group. A failure before the target is touched removes the temporary file
//   (ERROR_NOT_SAME_FILE when the target is no longer the file the
//   replacement began with, or has become a link); one after leaves the
//   target damaged and the kept file, which holds the whole text, named in
//   REPLACEMENTINFO::keptFile.
// DosExpectReplacedFile makes the commit look at the target once more right
// before the rename or the truncation: when it is not as expected describes
// it (as DosQueryFileIdentity would fill it; all zero but perhaps fLink for
// nothing there), or cannot be looked at, the commit gives
// ERROR_FILE_CHANGED, writes nothing and leaves the handle open for another
// expectation and commit, or for DosAbandonReplacement.
// DosAbandonReplacement removes the temporary file. Any other end of a commit
// ends the handle. While a temporary file exists and before an in-place write
// starts, SIGTERM and SIGINT remove it before they end the process. A
// temporary file left by a save that was killed outright before any in-place
// write began is removed by a later save of the same target, once it is
// older than this program's start, owned by the caller and held open by no
// running process. A kept file is never removed but by the commit that made
// it, or by DosDelete.
struct REPLACEMENTINFO {
    BOOL fWritten = FALSE;    // the target now holds new bytes (on a failed in-place write, part of them)
    FILEIDENTITY written{};   // the target as the commit left it, when fWritten
    std::string keptFile;     // a failed in-place write: the kept file that holds the whole text
};
APIRET DosOpenReplacement(PCSZ target, HFILE* phf);
APIRET DosExpectReplacedFile(HFILE hf, const FILEIDENTITY* expected);
APIRET DosCommitReplacement(HFILE hf, REPLACEMENTINFO* info = nullptr);
void DosAbandonReplacement(HFILE hf);

// The kept files of interrupted in-place saves of target (beside the file it
// leads to, and in the state folder), newest first: each holds the whole text
// of a save whose write into target was cut short.
std::vector<std::string> DosFindKeptTexts(PCSZ target);
// Removes a file (not a directory).
APIRET DosDelete(PCSZ fileName);

// Directory search. A pattern is a directory, "/" and a name pattern with *
// and ? ("*.*" matches every name, as "*" does). FILE_NORMAL returns regular
// files whose names do not start with a dot, directly in the directory;
// FILE_DIRECTORY adds directories, FILE_HIDDEN dot names. One entry per call.
inline constexpr HDIR HDIR_SYSTEM = 1;          // the calling thread's own search
inline constexpr HDIR HDIR_CREATE = 0xFFFFFFFF; // a new handle, returned in *phdir
struct FILEFINDBUF3 {
    ULONG oNextEntryOffset;
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
    BYTE cchName;
    CHAR achName[256];
};
// ERROR_NO_MORE_FILES with *pcFileNames 0 when nothing matches (the handle
// is open all the same and is closed with DosFindClose); ERROR_PATH_NOT_FOUND
// when the directory cannot be read.
APIRET DosFindFirst(PCSZ fileSpec, HDIR* phdir, ULONG attribute, PVOID findBuf, ULONG cbBuf, ULONG* pcFileNames,
                    ULONG infoLevel);
APIRET DosFindNext(HDIR hdir, PVOID findBuf, ULONG cbBuf, ULONG* pcFileNames);
APIRET DosFindClose(HDIR hdir);

// Threads. A thread is started detached: nobody waits for it, and it ends
// when its function returns or calls DosExit, or with the process.
using TID = ULONG;
using PFNTHREAD = void (*)(PVOID param);
inline constexpr ULONG CREATE_READY = 0;
inline constexpr ULONG EXIT_THREAD = 0;
inline constexpr ULONG EXIT_PROCESS = 1;
// The stack is at least cbStack bytes; the system may give more (its own
// per-thread data lives there too). ERROR_NOT_ENOUGH_MEMORY when no thread
// could be started.
APIRET DosCreateThread(TID* ptid, PFNTHREAD pfn, PVOID param, ULONG flags, ULONG cbStack);
// EXIT_THREAD ends the calling thread, EXIT_PROCESS the program with result.
[[noreturn]] void DosExit(ULONG action, ULONG result);
