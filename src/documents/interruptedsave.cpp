// Telling the user of the whole texts that interrupted saves kept, and
// opening one in place of the damaged file's text.
#include "interruptedsave.h"

#include "documents.h"
#include "folders.h"
#include "knownfile.h"

#include "common/globals.h"

#include "pmdos.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// The kept files whose text the document holds, for the file it belongs to:
// once the document is saved there whole, they are no longer needed.
struct HeldTexts {
    std::string path;
    std::vector<std::string> files;
};
HeldTexts held;

// Kept files asked about in this run: a save does not ask again.
std::set<std::string> told;

// Set while a kept text is loaded, which must not ask about its own kind.
bool openingKept = false;

bool Held(const std::string& kept)
{
    return std::find(held.files.begin(), held.files.end(), kept) != held.files.end();
}

bool AskToOpen(PCSZ path, const std::string& kept)
{
    told.insert(kept);
    const std::string text =
        std::string("A save of ") + path + " was interrupted. Its complete text is in " + kept + ". Open it?";
    return WinMessageBox(HWND_DESKTOP, hwndClient, text.c_str(), "Interrupted save", 0,
                         MB_YESNO | MB_ICONQUESTION | MB_MOVEABLE) == MBID_YES;
}

std::string Title()
{
    std::string text(static_cast<size_t>(WinQueryWindowTextLength(hwndFrame)) + 1, '\0');
    text.resize(static_cast<size_t>(WinQueryWindowText(hwndFrame, static_cast<LONG>(text.size()), text.data())));
    return text;
}

} // namespace

void OfferInterruptedSaves(PCSZ path)
{
    if (openingKept)
        return;
    held = {};
    for (const std::string& kept : DosFindKeptTexts(path)) {
        if (AskToOpen(path, kept)) {
            OpenKeptText(path, kept);
            return;
        }
    }
}

std::string AskAboutInterruptedSaves(PCSZ path)
{
    for (const std::string& kept : DosFindKeptTexts(path))
        if (!told.count(kept) && !Held(kept) && AskToOpen(path, kept))
            return kept;
    return {};
}

void OpenKeptText(PCSZ path, const std::string& kept)
{
    FILEIDENTITY noted;
    const bool known = NotedIdentity(path, &noted);
    openingKept = true;
    LoadFile(kept.c_str());
    openingKept = false;
    if (Title() != kept)
        return;
    // The file on disk is still the one loaded or saved: Save replaces it
    // without asking about changes, which this text is not.
    WinSetWindowText(hwndFrame, path);
    if (known)
        NoteDocumentFile(path, noted);
    else
        ForgetDocumentFile();
    RememberFolderOf(path);
    fHasFile = 1;
    fHtmlConverted = 0;
    fModified = 1;
    held = {path, {kept}};
}

void HoldKeptText(PCSZ path, const std::string& kept)
{
    if (held.path != path)
        held = {path, {}};
    if (!Held(kept))
        held.files.push_back(kept);
    told.insert(kept);
}

void RemoveHeldKeptTexts(PCSZ path)
{
    if (held.path != path)
        return;
    for (const std::string& kept : held.files)
        DosDelete(kept.c_str());
    held = {};
}
