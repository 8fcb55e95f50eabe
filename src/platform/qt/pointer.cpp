// Pointers (icons) from the program's resources: WinLoadPointer makes a
// handle for all images of a pointer resource, IconFromPointer the QIcon.
#include "pointer.h"
#include "menubitmap.h"
#include "pmres.h"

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
    // Of two images of one size the one with more colours: the display has them.
    std::map<int, std::pair<unsigned, QImage>> bySize;
    for (std::size_t i = 0; i < count; ++i) {
        const ResPointerImage& r = images[i];
        QImage image = DecodePointerImage(r.colour, r.colourSize, r.mask, r.maskSize);
        const unsigned bits = r.colour[24] | (r.colour[25] << 8); // the info header's bit count
        auto& best = bySize[image.width()];
        if (!image.isNull() && bits > best.first)
            best = {bits, image};
    }
    QIcon icon;
    for (const auto& [side, best] : bySize)
        icon.addPixmap(QPixmap::fromImage(best.second));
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
