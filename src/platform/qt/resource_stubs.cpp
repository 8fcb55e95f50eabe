// Until the resource templates are in: no menus and no icon.
#include "../pmwin.h"
#include "pointer.h"

HWND WinLoadMenu(HWND, HMODULE, ULONG) { return NULLHANDLE; }
HPOINTER WinLoadPointer(HWND, HMODULE, ULONG) { return 0; }
QIcon IconFromPointer(HPOINTER) { return QIcon(); }
