// The resources as data: bitmap layout of the toolbar pictures and the icon,
// the two menu templates, and the dialog templates checked against the ids
// the program addresses.
#include "resources/resources.h"

#include "common/globals.h"
#include "editing/editing.h"
#include "filesearch/filesearch.h"
#include "filesearch/searchdlg.h"
#include "rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the resource tables through their lookup functions, each of which must answer null for an
// id it does not have. Picture bytes pass through U16 and U32 into Parse, which returns a Header
// whose fields are compared with the expected layout. Menu templates pass through Flatten, which
// turns the tree into one ordered list that a single comparison can check. The dialog tests run
// once per row of a table: AddressedControl rows look for one control each, DialogCase rows check
// a whole template. Two scans over the 16-bit ids show that no further menu or dialog exists.
unsigned U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned U32(const unsigned char* p) { return U16(p) | (U16(p + 2) << 16); }

// The fields stand in the order Parse lists them, because it fills the struct by position. size is
// the length of the array in the program, while cbSize is the length the bitmap states about
// itself; the tests compare the two.
struct Header {
    unsigned size, cbSize, xHot, yHot, offBits, cbFix, cx, cy, planes, bits;
};
// Reads the 14-byte file header and the 12-byte version 1 header behind it, in which width and
// height are 16-bit values at offsets 18 and 20. The last byte read is at offset 25, so the data
// must be at least 26 bytes long. A wrong "BM" mark is recorded as a failure, but the fields are
// still read.
Header Parse(const unsigned char* p, std::size_t size)
{
    EXPECT_EQ(0, std::memcmp(p, "BM", 2));
    return {unsigned(size), U32(p + 2), U16(p + 6), U16(p + 8), U32(p + 10),
            U32(p + 14), U16(p + 18), U16(p + 20), U16(p + 22), U16(p + 24)};
}

// A toolbar button shows the bitmap of its own command's id.
const std::vector<ULONG> kToolbarBitmaps{IDM_OPEN, IDM_SAVE, IDM_UNDO, IDM_CUT, IDM_COPY, IDM_PASTE, IDM_CLEAR,
                                         IDM_FIND, IDM_FINDAGAIN, IDM_REPLACE, IDM_FONT, IDM_WORDWRAP,
                                         IDM_FILESEARCH};

TEST(Bitmaps, ThirteenToolbarPicturesIn362ByteVersion1Layout)
{
    // Together with the lookups below this ties the list to the table: a picture added to the
    // table without its command here changes the count and fails.
    EXPECT_EQ(kToolbarBitmaps.size(), kResBitmapCount);
    for (ULONG id : kToolbarBitmaps) {
        SCOPED_TRACE(id);
        const ResBitmap* b = ResFindBitmap(id);
        ASSERT_NE(nullptr, b);
        // 14 + 12 bytes of headers, 48 of colour table and 288 of pixels make 362. A row of 24
        // pixels at 4 bits takes 12 bytes, already a multiple of 4, and 24 rows take 288. The
        // assertion ends the test before Parse can read a shorter array.
        ASSERT_EQ(362u, b->size);
        Header h = Parse(b->data, b->size);
        EXPECT_EQ(362u, h.cbSize);
        EXPECT_EQ(0u, h.xHot);
        EXPECT_EQ(0u, h.yHot);
        // The pixels start behind both headers and a colour table of 16 entries with 3 bytes each.
        EXPECT_EQ(14u + 12u + 48u, h.offBits);
        EXPECT_EQ(12u, h.cbFix);
        EXPECT_EQ(24u, h.cx);
        EXPECT_EQ(24u, h.cy);
        EXPECT_EQ(1u, h.planes);
        EXPECT_EQ(4u, h.bits);
    }
    // The toolbar test below still expects this item in the template, so code that looks up a
    // picture for a toolbar entry has to cope with null.
    EXPECT_EQ(nullptr, ResFindBitmap(IDM_HTMLCLEAN)) << "the HTML clean-up item names a picture that does not exist";
}

TEST(Bitmaps, ColourTableIsTheStandardSixteenInBlueGreenRedOrder)
{
    // 26 skips the two headers, 14 + 12 bytes. Entries are 3 bytes without padding, so colour n
    // starts at table[n * 3].
    const unsigned char* table = ResFindBitmap(IDM_OPEN)->data + 26;
    // black, ..., light grey (7), dark grey (8), ..., white (15)
    EXPECT_EQ(0, table[0] | table[1] | table[2]);
    // The two greys are told apart by their blue byte alone: entry 7 starts at byte 21, entry 8 at
    // byte 24.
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
    const ResPointerImage* images = ResFindPointer(ID_FRAME, &count);
    // Must be an assertion, since the loop uses the count to index the two three-element arrays
    // below.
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
        // Rows are padded to whole 4-byte units. For 40 pixels at 4 bits, (160 + 31) / 32 * 4
        // gives 20 bytes a row and 800 for 40 rows; the integer division has to come before the
        // multiplication.
        EXPECT_EQ(c.offBits + c.cy * ((c.cx * c.bits + 31) / 32 * 4), c.cbSize);
        EXPECT_EQ(sizes[i] / 2, c.xHot);
        EXPECT_EQ(sizes[i] / 2, c.yHot);
        Header m = Parse(images[i].mask, images[i].maskSize);
        EXPECT_EQ(1u, m.bits);
        EXPECT_EQ(sizes[i], m.cx);
        // The mask bitmap stacks two one-bit masks of the picture's height, so a 32-pixel image
        // has a mask of 64 rows.
        EXPECT_EQ(2 * sizes[i], m.cy);
    }
    // Starts at a value other than 0, so the check below proves that a failed lookup writes the
    // count itself.
    std::size_t none = 7;
    EXPECT_EQ(nullptr, ResFindPointer(ID_FRAME + 1, &none));
    EXPECT_EQ(0u, none);
}

// ---- Menus ---------------------------------------------------------------------------

// One item of a template flattened: "pull-down/item text" and its id; key
// hints follow a "|", separators read "---".
using MenuLine = std::pair<std::string, int>;

// Walks depth first: a pull-down's own line comes first, then its items. The prefix handed down is
// only the direct parent's text, so the path names one level, as in "~File/~New...|Ctrl+N".
// Expectations inside are recorded against whichever test called it.
std::vector<MenuLine> Flatten(const MENUTEMPLATE& m, const std::string& prefix = "")
{
    std::vector<MenuLine> lines;
    for (ULONG i = 0; i < m.count; ++i) {
        const MENUTEMPLATEITEM& it = m.items[i];
        if (it.afStyle & MIS_SEPARATOR) {
            EXPECT_EQ(MIA_DISABLED, it.afAttribute);
            lines.emplace_back(prefix + "---", it.id);
            // Leaves before it.text is read, so a separator needs no text.
            continue;
        }
        EXPECT_EQ(0, it.afAttribute);
        std::string text = it.text;
        // The templates divide an item's text from its key hint with a backspace character; "|"
        // keeps the expected lists readable.
        for (char& c : text)
            if (c == '\b')
                c = '|';
        lines.emplace_back(prefix + text, it.id);
        if (it.afStyle & MIS_SUBMENU) {
            // Compared as a whole, not bit by bit, so a pull-down with any further style bit
            // fails.
            EXPECT_EQ(MIS_TEXT | MIS_SUBMENU, it.afStyle);
            for (const MenuLine& sub : Flatten(*it.submenu, text + "/"))
                lines.push_back(sub);
        }
    }
    return lines;
}

TEST(Menus, TextMenuBarItemsIdsAndKeyHintsInOrder)
{
    const std::vector<MenuLine> expected{
        {"~File", IDM_FILEMENU},
        {"~File/~New...|Ctrl+N", IDM_NEW}, {"~File/~Open...|Ctrl+O", IDM_OPEN}, {"~File/---", MID_NONE},
        {"~File/~Save...|Ctrl+S", IDM_SAVE}, {"~File/Save ~As...|Ctrl+Shift+S", IDM_SAVEAS},
        {"~File/---", MID_NONE}, {"~File/~Exit...|Ctrl+Q", IDM_EXIT},
        {"~Edit", IDM_EDITMENU},
        {"~Edit/~Undo|Alt+Backspace", IDM_UNDO}, {"~Edit/---", MID_NONE},
        {"~Edit/Cu~t|Shift+Del", IDM_CUT}, {"~Edit/~Copy|Ctrl+Ins", IDM_COPY},
        {"~Edit/~Paste|Shift+Ins", IDM_PASTE}, {"~Edit/Cl~ear|Del", IDM_CLEAR}, {"~Edit/---", MID_NONE},
        {"~Edit/~Wordwrap", IDM_WORDWRAP}, {"~Edit/---", MID_NONE},
        {"~Edit/~Find|Ctrl+F", IDM_FIND}, {"~Edit/Find ~Again|F3", IDM_FINDAGAIN},
        {"~Edit/~Replace|Ctrl+H", IDM_REPLACE},
        {"~Edit/---", MID_NONE}, {"~Edit/F~ont", IDM_FONT}, {"~Edit/---", MID_NONE},
        {"~Edit/File~search", IDM_FILESEARCH},
        {"~About", IDM_ABOUTMENU},
        {"~About/~About", IDM_ABOUT},
    };
    ASSERT_NE(nullptr, ResFindMenu(ID_MENUBAR));
    // Comparing whole lists makes a missing, extra or moved item fail as well as a wrong id.
    EXPECT_EQ(expected, Flatten(*ResFindMenu(ID_MENUBAR)));
}

TEST(Menus, ContextMenuHoldsTheEditItemsOfTheTextRedoAndSelectAll)
{
    const std::vector<MenuLine> expected{
        {"~Undo|Alt+Backspace", IDM_UNDO}, {"~Redo|Ctrl+Y", IDM_REDO}, {"---", MID_NONE},
        {"Cu~t|Shift+Del", IDM_CUT}, {"~Copy|Ctrl+Ins", IDM_COPY},
        {"~Paste|Shift+Ins", IDM_PASTE}, {"Cl~ear|Del", IDM_CLEAR}, {"---", MID_NONE},
        {"Select ~All|Ctrl+A", IDM_SELECTALL},
    };
    ASSERT_NE(nullptr, ResFindMenu(ID_CONTEXTMENU));
    EXPECT_EQ(expected, Flatten(*ResFindMenu(ID_CONTEXTMENU)));
}

TEST(Menus, ToolbarHasTwentyTwoEntriesWithDoubleSeparatorsBetweenGroups)
{
    const MENUTEMPLATE* m = ResFindMenu(ID_TOOLBAR);
    ASSERT_NE(nullptr, m);
    std::vector<int> entries;
    for (ULONG i = 0; i < m->count; ++i) {
        const MENUTEMPLATEITEM& it = m->items[i];
        if (it.afStyle == MIS_BITMAP) {
            EXPECT_EQ("#" + std::to_string(it.id), it.text) << "an item shows the bitmap of its own command";
        } else {
            // Wraps the single item in a template of its own so that Flatten applies its separator
            // checks. Anything that is neither a plain bitmap item nor a separator yields another
            // text and fails.
            EXPECT_EQ("---", Flatten(MENUTEMPLATE{0, &it, 1}).front().first);
        }
        entries.push_back(it.id);
    }
    constexpr int kGap = MID_NONE;
    const std::vector<int> expected{
        IDM_OPEN, IDM_SAVE, kGap, kGap, IDM_UNDO, IDM_CUT, IDM_COPY, IDM_PASTE, IDM_CLEAR, kGap, kGap,
        IDM_FILESEARCH, kGap, kGap, IDM_FIND, IDM_FINDAGAIN, IDM_REPLACE, kGap, kGap,
        IDM_FONT, IDM_HTMLCLEAN, IDM_WORDWRAP};
    EXPECT_EQ(expected, entries);
}

TEST(Menus, OnlyTheMenuBarTheToolbarAndTheContextMenuExist)
{
    std::set<ULONG> menus;
    // The counter is wider than 16 bits, so it can step past 0xFFFF and end the loop.
    for (ULONG id = 0; id <= 0xFFFF; ++id)
        if (ResFindMenu(id))
            menus.insert(id);
    EXPECT_EQ((std::set<ULONG>{ID_MENUBAR, ID_TOOLBAR, ID_CONTEXTMENU}), menus);
}

// ---- Dialogs -------------------------------------------------------------------------

constexpr USHORT kNoId = 0xFFFF; // a control the program never addresses

// A control the program addresses by id, and what the program takes it for.
struct AddressedControl {
    std::string name;
    ULONG dialog;
    ULONG id;
    PCSZ className;
    // Only these bits are compared, other bits in the template are free; 0 asks for none.
    ULONG style; // style bits the program relies on
};
using qvtest::PrintTo;

std::vector<AddressedControl> AddressedControlRows()
{
    std::vector<AddressedControl> rows{
        {"Find target", IDD_FIND, ID_FINDTARGET, WC_ENTRYFIELD, 0},
        {"Find OK", IDD_FIND, DID_OK, WC_BUTTON, 0},
        {"Find Cancel", IDD_FIND, DID_CANCEL, WC_BUTTON, 0},
        {"Replace target", IDD_REPLACE, ID_REPLACETARGET, WC_ENTRYFIELD, 0},
        {"Replace replacement", IDD_REPLACE, ID_REPLACEMENT, WC_ENTRYFIELD, 0},
        {"Replace Find", IDD_REPLACE, DID_OK, WC_BUTTON, 0},
        {"Replace Replace", IDD_REPLACE, ID_REPLACE, WC_BUTTON, 0},
        {"Replace Replace All", IDD_REPLACE, ID_REPLACEALL, WC_BUTTON, 0},
        {"Replace Cancel", IDD_REPLACE, DID_CANCEL, WC_BUTTON, 0},
        {"FileSearch And", IDD_FILESEARCH, IDC_FS_AND, WC_BUTTON, BS_AUTOCHECKBOX},
        {"FileSearch Search", IDD_FILESEARCH, IDC_FS_SEARCH, WC_BUTTON, 0},
        {"FileSearch New", IDD_FILESEARCH, IDC_FS_NEW, WC_BUTTON, 0},
        {"FileSearch results", IDD_FILESEARCH, IDC_FS_RESULTS, WC_CONTAINER, CCS_SINGLESEL},
        {"FileSearch status", IDD_FILESEARCH, IDC_FS_STATUS, WC_STATIC, 0},
    };
    // The term fields must have consecutive ids from IDC_FS_TERM1 on: k = 0 gives "FileSearch term
    // 1" with the first id, k = 1 the second field with the next.
    for (int k = 0; k < kFsTermFields; ++k)
        rows.push_back({"FileSearch term " + std::to_string(k + 1), IDD_FILESEARCH, IDC_FS_TERM1 + k,
                        WC_ENTRYFIELD, 0});
    return rows;
}

class AddressedControls : public ::testing::TestWithParam<AddressedControl> {};

TEST_P(AddressedControls, ExistOnceAsWhatTheProgramTakesThemFor)
{
    const AddressedControl& c = GetParam();
    const DLGTEMPLATEDEF* d = ResFindDialog(c.dialog);
    ASSERT_NE(nullptr, d);
    const DLGITEMDEF* found = nullptr;
    int count = 0;
    // Keeps going after a match so that a duplicate id raises the count to 2.
    for (ULONG i = 0; i < d->itemCount; ++i)
        if (d->items[i].id == c.id) {
            found = &d->items[i];
            ++count;
        }
    // Also guards the lines below: with a count of 0, found is still null.
    ASSERT_EQ(1, count);
    EXPECT_STREQ(c.className, found->className);
    EXPECT_EQ(c.style, found->style & c.style);
    EXPECT_TRUE(found->style & WS_VISIBLE);
}

INSTANTIATE_TEST_SUITE_P(Templates, AddressedControls, ::testing::ValuesIn(AddressedControlRows()), qvtest::RowName{});

// Each dialog the program shows, with the push button Enter presses.
struct DialogCase {
    const char* name;
    ULONG id;
    ULONG defaultButton; // kNoId: none
};

class DialogTemplates : public ::testing::TestWithParam<DialogCase> {
protected:
    // A function that returns a value cannot use ASSERT_NE, so a missing dialog is recorded as a
    // failure and an empty template stands in. It is static because the returned reference must
    // outlive the call; its item count of 0 keeps the callers' loops from running.
    const DLGTEMPLATEDEF& Dialog()
    {
        const DLGTEMPLATEDEF* d = ResFindDialog(GetParam().id);
        EXPECT_NE(nullptr, d);
        static const DLGTEMPLATEDEF none{};
        return d ? *d : none;
    }
};

std::string Describe(const DLGITEMDEF& it)
{
    return std::string(it.className) + " \"" + it.text + "\" id " + std::to_string(it.id);
}

TEST_P(DialogTemplates, ControlsLieInsideTheDialogWithoutOverlapping)
{
    const DLGTEMPLATEDEF& d = Dialog();
    // Without this an empty template would pass, as the loop would check nothing.
    EXPECT_GT(d.itemCount, 0u);
    for (ULONG i = 0; i < d.itemCount; ++i) {
        const DLGITEMDEF& a = d.items[i];
        SCOPED_TRACE(Describe(a));
        EXPECT_GT(a.cx, 0);
        EXPECT_GT(a.cy, 0);
        EXPECT_GE(a.x, 0);
        EXPECT_GE(a.y, 0);
        EXPECT_LE(a.x + a.cx, d.cx);
        EXPECT_LE(a.y + a.cy, d.cy);
        // Starting behind i visits each pair once and never compares a control with itself.
        for (ULONG j = i + 1; j < d.itemCount; ++j) {
            const DLGITEMDEF& b = d.items[j];
            // Touching edges count as apart: a control at x = 10 with width 20 ends at 30, and a
            // neighbour may start at 30.
            const bool apart = a.x + a.cx <= b.x || b.x + b.cx <= a.x || a.y + a.cy <= b.y || b.y + b.cy <= a.y;
            EXPECT_TRUE(apart) << "overlaps " << Describe(b);
        }
    }
}

TEST_P(DialogTemplates, IdsAreUniqueAndEnterPressesTheDefaultButton)
{
    const DLGTEMPLATEDEF& d = Dialog();
    std::set<USHORT> ids;
    std::vector<USHORT> defaults;
    for (ULONG i = 0; i < d.itemCount; ++i) {
        const DLGITEMDEF& it = d.items[i];
        // Controls that are never addressed share kNoId, so they are left out of the uniqueness
        // check.
        if (it.id != kNoId) {
            EXPECT_TRUE(ids.insert(it.id).second) << "id " << it.id << " twice";
        }
        // The class is tested first because the low style bits mean different things in different
        // control classes. Collecting the ids in a list shows a second default button as well as a
        // wrong one.
        if (std::strcmp(it.className, WC_BUTTON) == 0 && (it.style & BS_DEFAULT))
            defaults.push_back(it.id);
    }
    const ULONG expected = GetParam().defaultButton;
    EXPECT_EQ(expected == kNoId ? std::vector<USHORT>{} : std::vector<USHORT>{USHORT(expected)}, defaults);
}

TEST_P(DialogTemplates, HaveATitleBarAndASystemMenu)
{
    const DLGTEMPLATEDEF& d = Dialog();
    // Masked and compared with both flags, since a plain test for non-zero would pass with only
    // one of them set.
    EXPECT_EQ(FCF_TITLEBAR | FCF_SYSMENU, d.frameFlags & (FCF_TITLEBAR | FCF_SYSMENU));
    EXPECT_TRUE(d.frameStyle & FS_DLGBORDER);
    EXPECT_TRUE(d.frameStyle & WS_VISIBLE);
}

INSTANTIATE_TEST_SUITE_P(Templates, DialogTemplates,
                         ::testing::Values(DialogCase{"Find", IDD_FIND, DID_OK},
                                           DialogCase{"Replace", IDD_REPLACE, DID_OK},
                                           DialogCase{"FileSearch", IDD_FILESEARCH, kNoId}),
                         qvtest::RowName{});

TEST(DialogResources, OnlyTheThreeDialogsTheProgramShowsExist)
{
    std::set<ULONG> dialogs;
    for (ULONG id = 0; id <= 0xFFFF; ++id)
        if (ResFindDialog(id))
            dialogs.insert(id);
    EXPECT_EQ((std::set<ULONG>{IDD_FIND, IDD_REPLACE, IDD_FILESEARCH}), dialogs);
}

TEST(DialogResources, FileSearchControlsButTheContainerUse8PointHelv)
{
    const DLGTEMPLATEDEF* d = ResFindDialog(IDD_FILESEARCH);
    ASSERT_NE(nullptr, d);
    for (ULONG i = 0; i < d->itemCount; ++i) {
        const bool container = std::strcmp(d->items[i].className, WC_CONTAINER) == 0;
        // A null font name is compared as an empty string, because a std::string must not be built
        // from a null pointer.
        EXPECT_EQ(container ? "" : std::string("8.Helv"),
                  d->items[i].fontNameSize ? std::string(d->items[i].fontNameSize) : std::string())
            << "every control but the container uses 8-point Helv";
    }
}

} // namespace
