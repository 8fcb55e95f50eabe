// Dialog templates 700 (Find), 800 (Replace) and 1001 (FileSearch).
#include "resources/resources.h"

#include <iterator>

namespace {

constexpr USHORT kNoId = 0xFFFF; // a control the program never addresses

constexpr ULONG kStatic = WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT | DT_TOP;
constexpr ULONG kEntry = WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL | ES_MARGIN;
constexpr ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG kDefaultButton = kButton | BS_DEFAULT;
constexpr ULONG kDlgFrame = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_NOBYTEALIGN;

constexpr PCSZ kHelv8 = "8.Helv";

const DLGITEMDEF kFindItems[] = {
    {WC_STATIC, "Search file for text...", kStatic, kNoId, 57, 45, 88, 8, nullptr},
    {WC_STATIC, "Target:", kStatic, kNoId, 9, 31, 30, 8, nullptr},
    {WC_ENTRYFIELD, "", kEntry, 701, 47, 30, 151, 8, nullptr},
    {WC_BUTTON, "Find", kDefaultButton, 1, 43, 8, 38, 13, nullptr},
    {WC_BUTTON, "Cancel", kButton, 2, 126, 8, 38, 13, nullptr},
};

const DLGITEMDEF kReplaceItems[] = {
    {WC_STATIC, "Search file for text, and then replace text...", kStatic, 805, 18, 63, 186, 8, nullptr},
    {WC_STATIC, "Target:", kStatic, kNoId, 35, 45, 30, 8, nullptr},
    {WC_ENTRYFIELD, "", kEntry, 801, 73, 45, 152, 8, nullptr},
    {WC_STATIC, "Replacement:", kStatic, kNoId, 7, 29, 61, 8, nullptr},
    {WC_ENTRYFIELD, "", kEntry, 802, 73, 28, 152, 8, nullptr},
    {WC_BUTTON, "Find", kDefaultButton, 1, 9, 8, 38, 13, nullptr},
    {WC_BUTTON, "Replace", kButton, 803, 58, 8, 48, 13, nullptr},
    {WC_BUTTON, "Replace All", kButton, 804, 115, 8, 59, 13, nullptr},
    {WC_BUTTON, "Cancel", kButton, 2, 184, 8, 39, 13, nullptr},
};

// Stacked from the top: the container, four entry fields, the status text,
// and the row of Search, New and the And check box. No default button.
const DLGITEMDEF kFileSearchItems[] = {
    {WC_ENTRYFIELD, "", kEntry, 1010, 10, 60, 130, 8, kHelv8},
    {WC_ENTRYFIELD, "", kEntry, 1011, 10, 50, 130, 8, kHelv8},
    {WC_ENTRYFIELD, "", kEntry, 1012, 10, 40, 130, 8, kHelv8},
    {WC_ENTRYFIELD, "", kEntry, 1013, 10, 30, 130, 8, kHelv8},
    {WC_BUTTON, "~Search", kButton, 1004, 10, 4, 30, 10, kHelv8},
    {WC_BUTTON, "~New", kButton, 1005, 40, 4, 30, 10, kHelv8},
    {WC_BUTTON, "And", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 1002, 80, 4, 55, 10, kHelv8},
    // Two lines: a reason names a folder, and goes on where it must.
    {WC_STATIC, "", kStatic | DT_WORDBREAK, 1007, 10, 14, 120, 16, kHelv8},
    {WC_CONTAINER, "", WS_VISIBLE | WS_GROUP | WS_TABSTOP | CCS_SINGLESEL, 1006, 10, 70, 130, 125, nullptr},
};

} // namespace

const DLGTEMPLATEDEF kDlgFind{700, "Find", FCF_TITLEBAR | FCF_SYSMENU, kDlgFrame, 30, 30, 208, 56,
                              kFindItems, std::size(kFindItems)};
const DLGTEMPLATEDEF kDlgReplace{800, "Replace", FCF_TITLEBAR | FCF_SYSMENU, kDlgFrame, 30, 30, 236, 76,
                                 kReplaceItems, std::size(kReplaceItems)};
// The file search dialog has a sizing border: its list of found files grows with it.
const DLGTEMPLATEDEF kDlgFileSearch{1001, "FileSearch", FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_NOBYTEALIGN,
                                    kDlgFrame | WS_SYNCPAINT, 23, 15, 150, 200,
                                    kFileSearchItems, std::size(kFileSearchItems)};
