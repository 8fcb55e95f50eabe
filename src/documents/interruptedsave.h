// The whole texts that interrupted in-place saves kept beside a file (or in
// the user's state folder): the user hears of them the next time the file is
// loaded or saved, and may open one in its place. The program never removes
// one unless the document holding its text has been saved whole since.
#pragma once

#include "pmwin.h"

#include <string>

// Once path's text is loaded whole as the document: asks about each kept
// text of path ("A save of PATH was interrupted. ... Open it?"); Yes opens it
// as a changed document under path's name.
void OfferInterruptedSaves(PCSZ path);
// Before a save to path: asks about the kept texts of path that this run has
// not asked about yet. Returns the one to open once the save is done ("" for
// none): the save writes the text it was asked to write first.
std::string AskAboutInterruptedSaves(PCSZ path);
// Loads kept's text as the document: title path, changed, so Save writes it
// to path. Nothing happens when it cannot be loaded whole (the status line
// says why).
void OpenKeptText(PCSZ path, const std::string& kept);
// A save of the document to path failed part-way and left its whole text in
// kept: the document holds that text.
void HoldKeptText(PCSZ path, const std::string& kept);
// A save of the document to path succeeded: the kept texts the document held
// are saved, and their files go.
void RemoveHeldKeptTexts(PCSZ path);
