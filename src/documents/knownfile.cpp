// What the document knows of its file on disk, and how a file has changed.
#include "knownfile.h"

#include <string>

namespace {

struct KnownFile {
    std::string path;
    FILEIDENTITY identity{};
    bool known = false;
};
KnownFile documentFile;

bool SameFile(const FILEIDENTITY& a, const FILEIDENTITY& b)
{
    return a.device == b.device && a.inode == b.inode;
}

} // namespace

void NoteDocumentFile(PCSZ path, const FILEIDENTITY& identity)
{
    documentFile = {path, identity, true};
}

void ForgetDocumentFile()
{
    documentFile = {};
}

bool NotedIdentity(PCSZ path, FILEIDENTITY* identity)
{
    if (!documentFile.known || documentFile.path != path)
        return false;
    *identity = documentFile.identity;
    return true;
}

// A link where the file was, or a link that leads elsewhere, would make a
// save write into a file that was never opened. A link whose file is gone
// (or a file gone) loses nothing when written. A path that cannot be looked
// at (a link the system will not follow for this user) is never written
// through.
DiskChange ChangeSince(const FILEIDENTITY& noted, PCSZ path, FILEIDENTITY* now)
{
    switch (DosQueryFileIdentity(path, now)) {
    case NO_ERROR:
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return now->fLink && !noted.fLink ? DiskChange::NotTheSameFile : DiskChange::Vanished;
    default:
        return DiskChange::NotTheSameFile;
    }
    if (now->fLink && (!noted.fLink || !SameFile(*now, noted)))
        return DiskChange::NotTheSameFile;
    if (!SameFile(*now, noted) || now->size != noted.size || now->mtimeNs != noted.mtimeNs)
        return DiskChange::Changed;
    return DiskChange::None;
}
