// The document's encoding as the user sees and changes it.
#pragma once

#include "pmmenu.h"
#include "pmwin.h"

// The name of a code page as the field and the menus show it.
const char* EncodingName(ULONG codePage);
// Writes the document's encoding in the status line's field when it changed.
void UpdateEncodingField();
// The encodings as menu items, the document's own checked (valid until the
// next call).
const MENUTEMPLATE& EncodingMenu();
// The encodings' menu above the field; a choice comes to hwndOwner as WM_COMMAND.
void ShowEncodingMenu(HWND hwndOwner);
bool IsEncodingCommand(USHORT id);
// Reads the same bytes in the chosen encoding.
void ChooseEncoding(USHORT id);
// "Characters that ENCODING lacks were typed as ?" in the status line.
void TellCharactersLacking();
