// Helpers of the main window procedure, shared between its files.
#pragma once

#include "pmwin.h"

// Cursor offset last shown in the status line.
extern LONG lLastCursor;
