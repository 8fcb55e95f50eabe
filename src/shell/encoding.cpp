// The document's encoding in the status line's field, the menu that changes
// it (from the field and from the text's context menu), and the notice for
// characters the encoding lacks.
#include "encoding.h"

#include "common/globals.h"

#include "codepages.h"
#include "pmmenu.h"
#include "pmmle.h"

#include <string>
#include <vector>

namespace {

ULONG DocumentCodePage()
{
    return LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYCODEPAGE, nullptr, nullptr));
}

// A UTF-8 text that starts with a byte order mark keeps it; the field says so.
bool StartsWithUtf8Mark()
{
    CHAR start[4] = "";
    WinQueryWindowText(hwndMLE, sizeof start, start);
    return std::string(start) == "\xEF\xBB\xBF";
}

} // namespace

const char* EncodingName(ULONG codePage)
{
    const codepage::Page* page = codepage::Find(codePage);
    return page ? page->name : "?";
}

void UpdateEncodingField()
{
    if (!hwndEncoding)
        return;
    const ULONG codePage = DocumentCodePage();
    std::string text = EncodingName(codePage);
    if (codePage == MLE_CP_UTF8 && StartsWithUtf8Mark())
        text += " BOM";
    CHAR shown[32] = "";
    WinQueryWindowText(hwndEncoding, sizeof shown, shown);
    if (text == shown)
        return;
    WinSetWindowText(hwndEncoding, text.c_str());
    // The field is as wide as its text.
    WinSendMsg(hwndFrame, WM_UPDATEFRAME, nullptr, nullptr);
}

const MENUTEMPLATE& EncodingMenu()
{
    static std::vector<MENUTEMPLATEITEM> items;
    static MENUTEMPLATE menu{};
    const ULONG current = DocumentCodePage();
    items.clear();
    const auto pages = codepage::Pages();
    for (std::size_t i = 0; i < pages.size(); ++i)
        items.push_back({MIS_TEXT, static_cast<USHORT>(pages[i].number == current ? MIA_CHECKED : 0),
                         static_cast<SHORT>(IDM_ENCODING_FIRST + i), pages[i].name, nullptr});
    menu = MENUTEMPLATE{0, items.data(), static_cast<ULONG>(items.size())};
    return menu;
}

void ShowEncodingMenu(HWND hwndOwner)
{
    SWP swp;
    WinQueryWindowPos(hwndEncoding, &swp);
    WinPopupMenu(hwndEncoding, hwndOwner, &EncodingMenu(), 0, swp.cy);
}

bool IsEncodingCommand(USHORT id)
{
    return id >= IDM_ENCODING_FIRST && id < IDM_ENCODING_FIRST + codepage::Pages().size();
}

void ChooseEncoding(USHORT id)
{
    if (!IsEncodingCommand(id))
        return;
    WinSendMsg(hwndMLE, MLM_SETCODEPAGE, MPFROMLONG(codepage::Pages()[id - IDM_ENCODING_FIRST].number), nullptr);
    UpdateEncodingField();
    // The column counts characters of the new encoding.
    lLastCursor = -1;
}

void TellCharactersLacking()
{
    const std::string text = std::string(" Characters that ") + EncodingName(DocumentCodePage()) + " lacks were typed as ?";
    WinSetWindowText(hwndStatus, text.c_str());
    // The line keeps this until the cursor moves on.
    lLastCursor = static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYSEL, MPFROMSHORT(MLFQS_CURSORSEL), nullptr)));
}
