// Accelerator table 10 of the main window: the keys a Linux desktop user
// expects for commands of the menus. The edit control's own keys (Ctrl+Z,
// Shift+Del, ...) are not here: the control handles them itself.
#include "resources/resources.h"

#include "pmaccel.h"

#include <iterator>

namespace {

constexpr USHORT kCtrlChar = AF_CHAR | AF_CONTROL;

const ACCEL kMainAccels[] = {
    {kCtrlChar, 'n', 101},            // New
    {kCtrlChar, 'o', 103},            // Open
    {kCtrlChar, 's', 105},            // Save
    {kCtrlChar | AF_SHIFT, 's', 106}, // Save As
    {kCtrlChar, 'q', 102},            // Exit
    {kCtrlChar, 'f', 207},            // Find
    {AF_VIRTUALKEY, VK_F3, 208},      // Find Again
    {kCtrlChar, 'h', 209},            // Replace
};

} // namespace

const ACCELTABLEDEF kMainAccelTable{10, kMainAccels, std::size(kMainAccels)};
