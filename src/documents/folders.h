// Where the Open and Save As dialogs start: in the folder of the document's
// file, or for a document without one in the folder last used, or with no
// folder used yet in the current directory.
#pragma once

#include "pmfiledlg.h"

#include <string>

// Notes the folder of a file that the document was loaded from or saved to,
// or that the user chose in a file dialog.
void RememberFolderOf(PCSZ path);

// The folder the file dialogs start in, ending with "/"; "" for the current directory.
std::string DialogStartFolder();

// Puts path into the dialog record as its suggestion, whole or not at all
// (a cut path could name another file). A path ending with "/" is a folder
// only: the dialog starts there and suggests no name.
void SuggestPath(FILEDLG* fdg, const std::string& path);
