// The resources as data: bitmap layout of the toolbar pictures and the icon,
// the two menu templates and the three dialog templates.
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

unsigned U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned U32(const unsigned char* p) { return U16(p) | (U16(p + 2) << 16); }

struct Header {
    unsigned size, cbSize, xHot, yHot, offBits, cbFix, cx, cy, planes, bits;
};
Header Parse(const unsigned char* p, std::size_t size)
{
    EXPECT_EQ(0, std::memcmp(p, "BM", 2));
    return {unsigned(size), U32(p + 2), U16(p + 6), U16(p + 8), U32(p + 10),
            U32(p + 14), U16(p + 18), U16(p + 20), U16(p + 22), U16(p + 24)};
}

const std::vector<ULONG> kToolbarBitmaps{103, 105, 201, 203, 204, 205, 206, 207, 208, 209, 300, 904, 1000};

TEST(Bitmaps, ThirteenToolbarPicturesIn362ByteVersion1Layout)
{
    EXPECT_EQ(kToolbarBitmaps.size(), kResBitmapCount);
    for (ULONG id : kToolbarBitmaps) {
        SCOPED_TRACE(id);
        const ResBitmap* b = ResFindBitmap(id);
        ASSERT_NE(nullptr, b);
        ASSERT_EQ(362u, b->size);
        Header h = Parse(b->data, b->size);
        EXPECT_EQ(362u, h.cbSize);
        EXPECT_EQ(0u, h.xHot);
        EXPECT_EQ(0u, h.yHot);
        EXPECT_EQ(14u + 12u + 48u, h.offBits);
        EXPECT_EQ(12u, h.cbFix);
        EXPECT_EQ(24u, h.cx);
        EXPECT_EQ(24u, h.cy);
        EXPECT_EQ(1u, h.planes);
        EXPECT_EQ(4u, h.bits);
    }
    EXPECT_EQ(nullptr, ResFindBitmap(903)) << "the HTML clean-up item names a picture that does not exist";
}

TEST(Bitmaps, ColourTableIsTheStandardSixteenInBlueGreenRedOrder)
{
    const unsigned char* table = ResFindBitmap(103)->data + 26;
    // black, ..., light grey (7), dark grey (8), ..., white (15)
    EXPECT_EQ(0, table[0] | table[1] | table[2]);
    EXPECT_EQ(0xC0, table[7 * 3]);
    EXPECT_EQ(0x80, table[8 * 3]);
    // index 12 is red: stored blue, green, red
    EXPECT_EQ(0x00, table[12 * 3 + 0]);
    EXPECT_EQ(0x00, table[12 * 3 + 1]);
    EXPECT_EQ(0xFF, table[12 * 3 + 2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0xFF, table[15 * 3 + i]);
}

TEST(Pointer, IconHasThreeImagesWithMasksAndCentredHotSpots)
{
    std::size_t count = 0;
    const ResPointerImage* images = ResFindPointer(10, &count);
    ASSERT_EQ(3u, count);
    const unsigned sizes[] = {32, 40, 40};
    const unsigned bits[] = {4, 8, 4};
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        Header c = Parse(images[i].colour, images[i].colourSize);
        EXPECT_EQ(sizes[i], c.cx);
        EXPECT_EQ(sizes[i], c.cy);
        EXPECT_EQ(bits[i], c.bits);
        EXPECT_EQ(images[i].colourSize, c.cbSize);
        EXPECT_EQ(c.offBits + c.cy * ((c.cx * c.bits + 31) / 32 * 4), c.cbSize);
        EXPECT_EQ(sizes[i] / 2, c.xHot);
        EXPECT_EQ(sizes[i] / 2, c.yHot);
        Header m = Parse(images[i].mask, images[i].maskSize);
        EXPECT_EQ(1u, m.bits);
        EXPECT_EQ(sizes[i], m.cx);
        EXPECT_EQ(2 * sizes[i], m.cy);
    }
    std::size_t none = 7;
    EXPECT_EQ(nullptr, ResFindPointer(11, &none));
    EXPECT_EQ(0u, none);
}

// ---- Menus ---------------------------------------------------------------------------

// A template flattened to one line per item: "pull-down/item text id".
std::vector<std::string> Flatten(const MENUTEMPLATE& m, const std::string& prefix = "")
{
    std::vector<std::string> lines;
    for (ULONG i = 0; i < m.count; ++i) {
        const MENUTEMPLATEITEM& it = m.items[i];
        if (it.afStyle & MIS_SEPARATOR) {
            EXPECT_EQ(MIA_DISABLED, it.afAttribute);
            EXPECT_EQ(-1, it.id);
            lines.push_back(prefix + "---");
            continue;
        }
        EXPECT_EQ(0, it.afAttribute);
        std::string text = it.text;
        for (char& c : text)
            if (c == '\b')
                c = '|';
        lines.push_back(prefix + text + " " + std::to_string(it.id));
        if (it.afStyle & MIS_SUBMENU) {
            EXPECT_EQ(MIS_TEXT | MIS_SUBMENU, it.afStyle);
            for (const std::string& sub : Flatten(*it.submenu, text + "/"))
                lines.push_back(sub);
        }
    }
    return lines;
}

TEST(Menus, TextMenuBarItemsIdsAndKeyHintsInOrder)
{
    const std::vector<std::string> expected{
        "~File 100",
        "~File/~New... 101", "~File/~Open... 103", "~File/---", "~File/~Save... 105", "~File/Save ~As... 106",
        "~File/---", "~File/~Exit... 102",
        "~Edit 200",
        "~Edit/~Undo|Alt+Backspace 201", "~Edit/---", "~Edit/Cu~t|Shift+Del 203", "~Edit/~Copy|Ctrl+Ins 204",
        "~Edit/~Paste|Shift+Ins 205", "~Edit/Cl~ear|Del 206", "~Edit/---", "~Edit/~Wordwrap 904", "~Edit/---",
        "~Edit/~Find 207", "~Edit/Find ~Again 208", "~Edit/~Replace 209", "~Edit/---", "~Edit/F~ont 300",
        "~Edit/---", "~Edit/File~search 1000",
        "~About 900",
        "~About/~About 901",
    };
    ASSERT_NE(nullptr, ResFindMenu(10));
    EXPECT_EQ(expected, Flatten(*ResFindMenu(10)));
}

TEST(Menus, ToolbarHasTwentyTwoEntriesWithDoubleSeparatorsBetweenGroups)
{
    const MENUTEMPLATE* m = ResFindMenu(30);
    ASSERT_NE(nullptr, m);
    std::vector<std::string> entries;
    for (ULONG i = 0; i < m->count; ++i) {
        const MENUTEMPLATEITEM& it = m->items[i];
        if (it.afStyle == MIS_BITMAP) {
            EXPECT_EQ("#" + std::to_string(it.id), it.text) << "an item shows the bitmap of its own command";
            entries.push_back(it.text);
        } else {
            entries.push_back(Flatten(MENUTEMPLATE{0, &it, 1}).front());
        }
    }
    const std::vector<std::string> expected{
        "#103", "#105", "---", "---", "#201", "#203", "#204", "#205", "#206", "---", "---",
        "#1000", "---", "---", "#207", "#208", "#209", "---", "---", "#300", "#903", "#904"};
    EXPECT_EQ(expected, entries);
}

void CollectCommands(const MENUTEMPLATE& m, std::set<int>* commands, std::set<int>* pullDowns)
{
    for (ULONG i = 0; i < m.count; ++i) {
        const MENUTEMPLATEITEM& it = m.items[i];
        if (it.afStyle & MIS_SUBMENU) {
            pullDowns->insert(it.id);
            CollectCommands(*it.submenu, commands, pullDowns);
        } else if (!(it.afStyle & MIS_SEPARATOR)) {
            commands->insert(it.id);
        }
    }
}

TEST(Menus, EveryCommandIsOneOfTheProgramsCommandsAndPullDownsAreNot)
{
    const std::set<int> handled{101, 102, 103, 105, 106, 201, 203, 204, 205, 206, 207, 208, 209, 300, 901, 903, 904, 1000};
    std::set<int> commands, pullDowns;
    CollectCommands(*ResFindMenu(10), &commands, &pullDowns);
    CollectCommands(*ResFindMenu(30), &commands, &pullDowns);
    EXPECT_EQ(handled, commands) << "every command is reachable, and nothing else";
    EXPECT_EQ((std::set<int>{100, 200, 900}), pullDowns);
    EXPECT_EQ(nullptr, ResFindMenu(20));
}

// ---- Dialogs -------------------------------------------------------------------------

struct Row {
    PCSZ className;
    std::string text;
    int id, x, y, cx, cy;
    ULONG style;
};

constexpr ULONG kStatic = WS_VISIBLE | WS_GROUP | SS_TEXT;
constexpr ULONG kEntry = WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL | ES_MARGIN;
constexpr ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr ULONG kFrame = WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_NOBYTEALIGN;

void ExpectItems(const DLGTEMPLATEDEF& d, const std::vector<Row>& rows)
{
    ASSERT_EQ(rows.size(), d.itemCount);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("control " + std::to_string(i) + " " + rows[i].text);
        const DLGITEMDEF& it = d.items[i];
        EXPECT_STREQ(rows[i].className, it.className);
        EXPECT_EQ(rows[i].text, it.text);
        EXPECT_EQ(rows[i].id, it.id == 0xFFFF ? -1 : int(it.id));
        EXPECT_EQ(rows[i].x, it.x);
        EXPECT_EQ(rows[i].y, it.y);
        EXPECT_EQ(rows[i].cx, it.cx);
        EXPECT_EQ(rows[i].cy, it.cy);
        EXPECT_EQ(rows[i].style, it.style);
    }
}

TEST(DialogTemplates, FindTemplate700)
{
    const DLGTEMPLATEDEF* d = ResFindDialog(700);
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("Find", d->title);
    EXPECT_EQ(FCF_TITLEBAR | FCF_SYSMENU, d->frameFlags);
    EXPECT_EQ(kFrame, d->frameStyle);
    EXPECT_EQ((std::vector<int>{30, 30, 208, 56}), (std::vector<int>{d->x, d->y, d->cx, d->cy}));
    ExpectItems(*d, {
        {WC_STATIC, "Search file for text...", -1, 57, 45, 88, 8, kStatic},
        {WC_STATIC, "Target:", -1, 9, 31, 30, 8, kStatic},
        {WC_ENTRYFIELD, "", 701, 47, 30, 151, 8, kEntry},
        {WC_BUTTON, "Find", 1, 43, 8, 38, 13, kButton | BS_DEFAULT},
        {WC_BUTTON, "Cancel", 2, 126, 8, 38, 13, kButton},
    });
}

TEST(DialogTemplates, ReplaceTemplate800)
{
    const DLGTEMPLATEDEF* d = ResFindDialog(800);
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("Replace", d->title);
    EXPECT_EQ(FCF_TITLEBAR | FCF_SYSMENU, d->frameFlags);
    EXPECT_EQ(kFrame, d->frameStyle);
    EXPECT_EQ((std::vector<int>{30, 30, 236, 76}), (std::vector<int>{d->x, d->y, d->cx, d->cy}));
    ExpectItems(*d, {
        {WC_STATIC, "Search file for text, and then replace text...", 805, 18, 63, 186, 8, kStatic},
        {WC_STATIC, "Target:", -1, 35, 45, 30, 8, kStatic},
        {WC_ENTRYFIELD, "", 801, 73, 45, 152, 8, kEntry},
        {WC_STATIC, "Replacement:", -1, 7, 29, 61, 8, kStatic},
        {WC_ENTRYFIELD, "", 802, 73, 28, 152, 8, kEntry},
        {WC_BUTTON, "Find", 1, 9, 8, 38, 13, kButton | BS_DEFAULT},
        {WC_BUTTON, "Replace", 803, 58, 8, 48, 13, kButton},
        {WC_BUTTON, "Replace All", 804, 115, 8, 59, 13, kButton},
        {WC_BUTTON, "Cancel", 2, 184, 8, 39, 13, kButton},
    });
}

TEST(DialogTemplates, FileSearchTemplate1001)
{
    const DLGTEMPLATEDEF* d = ResFindDialog(1001);
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("FileSearch", d->title);
    EXPECT_EQ(FCF_TITLEBAR | FCF_SYSMENU | FCF_NOBYTEALIGN, d->frameFlags);
    EXPECT_EQ(kFrame | WS_SYNCPAINT, d->frameStyle);
    EXPECT_EQ((std::vector<int>{23, 15, 150, 200}), (std::vector<int>{d->x, d->y, d->cx, d->cy}));
    ExpectItems(*d, {
        {WC_ENTRYFIELD, "", 1010, 10, 60, 130, 8, kEntry},
        {WC_ENTRYFIELD, "", 1011, 10, 50, 130, 8, kEntry},
        {WC_ENTRYFIELD, "", 1012, 10, 40, 130, 8, kEntry},
        {WC_ENTRYFIELD, "", 1013, 10, 30, 130, 8, kEntry},
        {WC_BUTTON, "~Search", 1004, 10, 4, 30, 10, kButton},
        {WC_BUTTON, "~New", 1005, 40, 4, 30, 10, kButton},
        {WC_BUTTON, "And", 1002, 80, 4, 55, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
        {WC_STATIC, "", 1007, 10, 18, 120, 10, kStatic},
        {WC_CONTAINER, "", 1006, 10, 70, 130, 125, WS_VISIBLE | WS_GROUP | WS_TABSTOP | CCS_SINGLESEL},
    });
    for (ULONG i = 0; i < d->itemCount; ++i) {
        const bool container = std::strcmp(d->items[i].className, WC_CONTAINER) == 0;
        EXPECT_EQ(container ? "" : std::string("8.Helv"),
                  d->items[i].fontNameSize ? std::string(d->items[i].fontNameSize) : std::string())
            << "every control but the container uses 8-point Helv";
    }
    EXPECT_EQ(nullptr, ResFindDialog(900));
}

} // namespace
