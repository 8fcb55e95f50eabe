// The folder last used, for the file dialogs.
#include "folders.h"

#include <cstring>

namespace {

// The document's file is always the last one loaded or saved, so this is its
// folder while it has one. Main thread only.
std::string lastFolder;

} // namespace

void RememberFolderOf(PCSZ path)
{
    const char* slash = std::strrchr(path, '/');
    // A bare name lies in the current directory, as does a document with no folder yet.
    lastFolder = slash ? std::string(path, slash + 1) : std::string();
}

std::string DialogStartFolder()
{
    return lastFolder;
}

void SuggestPath(FILEDLG* fdg, const std::string& path)
{
    if (path.size() < sizeof fdg->szFullFile)
        std::memcpy(fdg->szFullFile, path.c_str(), path.size() + 1);
}
