// Lookup of the program's resources by id.
#include "resources/resources.h"

#include <initializer_list>

// Finds a resource by comparing ids one by one and returns a pointer into the static tables, or
// null for an unknown id. A new menu or dialog template must also join the list in its function
// here.
const MENUTEMPLATE* ResFindMenu(ULONG id)
{
    for (const MENUTEMPLATE* m : {&kMenuBar, &kToolbar, &kContextMenu})
        if (m->id == id)
            return m;
    return nullptr;
}

const DLGTEMPLATEDEF* ResFindDialog(ULONG id)
{
    for (const DLGTEMPLATEDEF* d : {&kDlgFind, &kDlgReplace, &kDlgFileSearch})
        if (d->id == id)
            return d;
    return nullptr;
}

const ACCELTABLEDEF* ResFindAccelTable(ULONG id)
{
    return id == kMainAccelTable.id ? &kMainAccelTable : nullptr;
}

const ResBitmap* ResFindBitmap(ULONG id)
{
    for (std::size_t i = 0; i < kResBitmapCount; ++i)
        if (kResBitmaps[i].id == id)
            return &kResBitmaps[i];
    return nullptr;
}

const ResPointerImage* ResFindPointer(ULONG id, std::size_t* count)
{
    *count = 0;
    const ResPointerImage* first = nullptr;
    for (std::size_t i = 0; i < kResPointerImageCount; ++i) {
        if (kResPointerImages[i].id != id)
            continue;
        // One pointer and a count describe the images only if those of one id are adjacent: ids 1,
        // 2, 2, 3 searched for 2 give the second entry and 2.
        if (!first)
            first = &kResPointerImages[i];
        ++*count;
    }
    return first;
}
