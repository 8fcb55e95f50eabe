// Pointers (icons) from the program's resources: WinLoadPointer makes a
// handle for all images of a pointer resource, IconFromPointer the QIcon.
#include "pointer.h"
#include "menubitmap.h"
#include "resources/resources.h"

#include <QPixmap>
#include <map>

namespace {

// Handles are the resource ids: a pointer is loaded once and kept for the
// life of the process, as the one program icon is.
std::map<HPOINTER, QIcon>& Pointers()
{
    static std::map<HPOINTER, QIcon> pointers;
    return pointers;
}

} // namespace

HPOINTER WinLoadPointer(HWND, HMODULE, ULONG idPointer)
{
    if (Pointers().count(idPointer))
        return idPointer;
    std::size_t count = 0;
    const ResPointerImage* images = ResFindPointer(idPointer, &count);
    QIcon icon;
    for (std::size_t i = 0; i < count; ++i) {
        const ResPointerImage& r = images[i];
        QImage image = DecodePointerImage(r.colour, r.colourSize, r.mask, r.maskSize);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    if (icon.isNull())
        return 0;
    Pointers()[idPointer] = icon;
    return idPointer;
}

QIcon IconFromPointer(HPOINTER hptr)
{
    auto it = Pointers().find(hptr);
    return it == Pointers().end() ? QIcon() : it->second;
}
