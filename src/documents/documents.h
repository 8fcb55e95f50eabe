// Getting documents into the editor and back out.
#pragma once

#include "pmwin.h"

void LoadFile(PCSZ path);
// Writes the whole text to path. Returns false when nothing was written
// because of a failure (the user has been told); an empty text writes nothing
// and counts as success.
bool SaveFile(PCSZ path);
void SaveFileAs(HWND hwndOwner);
void OpenFileDlg(HWND hwndOwner);
MRESULT MleWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
