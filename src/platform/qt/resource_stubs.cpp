// Until the menu templates are in: no menus.
#include "../pmwin.h"

HWND WinLoadMenu(HWND, HMODULE, ULONG) { return NULLHANDLE; }
