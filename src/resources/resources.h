// The program's resources as data: the tables behind the platform's
// resource lookup (pmres.h), exposed for tests that walk them.
#pragma once

#include "pmres.h"

// The generated tables (compiled from the grids under art/ at build time).
extern const ResBitmap kResBitmaps[];
extern const std::size_t kResBitmapCount;
extern const ResPointerImage kResPointerImages[];
extern const std::size_t kResPointerImageCount;

// The templates, for tests that walk them.
extern const MENUTEMPLATE kMenuBar;   // menu 10
extern const MENUTEMPLATE kToolbar;   // menu 30
extern const MENUTEMPLATE kContextMenu; // menu 40
extern const DLGTEMPLATEDEF kDlgFind;        // 700
extern const DLGTEMPLATEDEF kDlgReplace;     // 800
extern const DLGTEMPLATEDEF kDlgFileSearch;  // 1001
extern const ACCELTABLEDEF kMainAccelTable;  // 10
