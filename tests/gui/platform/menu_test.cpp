// Menu windows: loading onto a frame, commands reaching the owner, key
// hints, the text menu bar's wrapping, the toolbar's row, and the keyboard.
#include "qtsetup.h"
#include "common/globals.h"
#include "pmmenu.h"
#include "testhooks/menusupport.h"
#include "qt/windowinternals.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <vector>

namespace {

// One WM_COMMAND as the client window received it, taken from the low halves of mp1 and mp2. The
// defaulted comparison lets a test compare whole vectors, so the order of commands and any
// duplicates count as well.
struct Command {
    USHORT id;
    USHORT source;
    bool operator==(const Command&) const = default;
};
// Global because RecordingClient is a plain window procedure that cannot reach the fixture. SetUp
// clears it before each test, but nothing clears it during one, so a later check in the same test
// must list the earlier commands too.
std::vector<Command> g_commands;

// The frame's client procedure. It notes each command and still hands every message on, so the
// client otherwise behaves as a default window.
MRESULT RecordingClient(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND)
        g_commands.push_back({SHORT1FROMMP(mp1), SHORT1FROMMP(mp2)});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class MenuWindows : public QtLayer {
protected:
    void SetUp() override
    {
        QtLayer::SetUp();
        g_commands.clear();
        // Must come before WinCreateStdWindow, which names this class for its client.
        WinRegisterClass(1, "MENUTEST", RecordingClient, 0, 0);
        // FCF_MENU is absent, so the frame comes without a menu and the two loads below supply
        // both.
        ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "MENUTEST", "Menus", 0, 0, 10, &client);
        menu = WinLoadMenu(frame, 0, ID_MENUBAR);
        // The order of the two loads matters: both windows get the id FID_MENU, and looking that
        // id up on the frame finds the one loaded last, here the toolbar.
        toolbar = WinLoadMenu(frame, 0, ID_TOOLBAR);
        // A fatal failure in SetUp keeps the test body from running with a null menu handle.
        ASSERT_TRUE(menu && toolbar);
    }
    // Destroying a window also destroys its children, so the client and the menus need no calls of
    // their own.
    void TearDown() override { WinDestroyWindow(frame); }

    HWND frame = NULLHANDLE, client = NULLHANDLE, menu = NULLHANDLE, toolbar = NULLHANDLE;
};

TEST_F(MenuWindows, BothAreFrameControlsAndTheLastLoadedIsTheFramesMenu)
{
    EXPECT_EQ(FID_MENU, WinQueryWindowUShortId(menu));
    EXPECT_EQ(FID_MENU, WinQueryWindowUShortId(toolbar));
    EXPECT_EQ(frame, WinQueryWindow(menu, QW_PARENT));
    EXPECT_EQ(frame, WinQueryWindow(toolbar, QW_OWNER));
    EXPECT_EQ(toolbar, WinWindowFromID(frame, FID_MENU));
    EXPECT_EQ(NULLHANDLE, WinLoadMenu(frame, 0, ID_MENUBAR + 1)) << "no such template";
    // Asked again because a failed load must leave the frame's current menu in place.
    EXPECT_EQ(toolbar, WinWindowFromID(frame, FID_MENU));
}

TEST_F(MenuWindows, ChoosingAnItemPostsItsCommandToTheOwnerAndPullDownsPostNothing)
{
    // The order of these two lists is also the order in which the commands are expected to arrive.
    const std::vector<USHORT> textCommands{IDM_NEW, IDM_OPEN, IDM_SAVE, IDM_SAVEAS, IDM_EXIT, IDM_UNDO,
                                           IDM_CUT, IDM_COPY, IDM_PASTE, IDM_CLEAR, IDM_WORDWRAP, IDM_FIND,
                                           IDM_FINDAGAIN, IDM_REPLACE, IDM_FONT, IDM_FILESEARCH, IDM_ABOUT};
    const std::vector<USHORT> toolCommands{IDM_OPEN, IDM_SAVE, IDM_UNDO, IDM_CUT, IDM_COPY, IDM_PASTE, IDM_CLEAR,
                                           IDM_FILESEARCH, IDM_FIND, IDM_FINDAGAIN, IDM_REPLACE, IDM_FONT,
                                           IDM_HTMLCLEAN, IDM_WORDWRAP};
    for (USHORT id : textCommands)
        EXPECT_TRUE(MenuTriggerItem(menu, id)) << id;
    // Triggering an item that opens a pull-down succeeds, yet the expected list below has no entry
    // for these three.
    for (USHORT id : {IDM_FILEMENU, IDM_EDITMENU, IDM_ABOUTMENU})
        EXPECT_TRUE(MenuTriggerItem(menu, id)) << id;
    for (USHORT id : toolCommands)
        EXPECT_TRUE(MenuTriggerItem(toolbar, id)) << id;
    EXPECT_FALSE(MenuTriggerItem(menu, IDM_HTMLCLEAN)) << "the HTML clean-up is on the toolbar only";
    // Has to be checked before DeliverPosted: a command that was sent would already have gone
    // through RecordingClient by now.
    EXPECT_TRUE(g_commands.empty()) << "posted, not sent";
    DeliverPosted();
    // The queue keeps its order, so the 17 text menu commands come first and the 14 from the
    // toolbar follow, 31 in all.
    std::vector<Command> expected;
    for (USHORT id : textCommands)
        expected.push_back({id, CMDSRC_MENU});
    for (USHORT id : toolCommands)
        expected.push_back({id, CMDSRC_MENU});
    EXPECT_EQ(expected, g_commands);
}

TEST_F(MenuWindows, ItemsShowMnemonicsAndKeyHintsAsQtText)
{
    // Qt marks a mnemonic with & and sets off the key hint with a tab, where the menu's own text
    // has ~ and \b: "Cu~t\bShift+Del" becomes "Cu&t\tShift+Del".
    EXPECT_EQ("&File", MenuItemQtText(menu, IDM_FILEMENU));
    EXPECT_EQ("Save &As...\tCtrl+Shift+S", MenuItemQtText(menu, IDM_SAVEAS));
    EXPECT_EQ("&Undo\tAlt+Backspace", MenuItemQtText(menu, IDM_UNDO));
    EXPECT_EQ("Cu&t\tShift+Del", MenuItemQtText(menu, IDM_CUT));
    EXPECT_EQ("Cl&ear\tDel", MenuItemQtText(menu, IDM_CLEAR));
    EXPECT_EQ("File&search", MenuItemQtText(menu, IDM_FILESEARCH));
    // The hints name keys that the edit control or the main window's
    // accelerator table handle: no action binds them.
    for (QMenu* popup : WidgetOf(menu)->findChildren<QMenu*>())
        for (QAction* action : popup->actions())
            EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
}

TEST_F(MenuWindows, MenuMessagesQueryAndChangeItems)
{
    EXPECT_EQ(3u, LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, 0, 0)));
    // Separators count as items: 14 buttons and 8 separators make 22.
    EXPECT_EQ(22u, LONGFROMMR(WinSendMsg(toolbar, MM_QUERYITEMCOUNT, 0, 0)));
    EXPECT_EQ(IDM_EDITMENU, SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(1), 0)));
    // Positions start at 0 and include separators: 12 buttons and 8 separators stand before this
    // item, which gives 20.
    EXPECT_EQ(20, SHORT1FROMMR(WinSendMsg(toolbar, MM_ITEMPOSITIONFROMID, MPFROMSHORT(IDM_HTMLCLEAN), 0)));
    // The second half of mp1 says whether pull-downs are searched too. Word wrap sits in a
    // pull-down, so it is found with TRUE and not with FALSE.
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(menu, MM_ISITEMVALID, MPFROM2SHORT(IDM_WORDWRAP, TRUE), 0)));
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(menu, MM_ISITEMVALID, MPFROM2SHORT(IDM_WORDWRAP, FALSE), 0))) << "not on the bar itself";

    char text[64];
    // The result is the text's length without the terminating zero: 4 for "Cu~t", 1 for \b and 9
    // for "Shift+Del". The second half of mp1 carries the buffer's size.
    EXPECT_EQ(14u, LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(IDM_CUT, sizeof text), text)));
    EXPECT_STREQ("Cu~t\bShift+Del", text);

    // A disabled item sends nothing.
    WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(IDM_COPY, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    // The mask in mp2 limits the answer to this one attribute, so other bits cannot upset the
    // comparison.
    EXPECT_EQ(MIA_DISABLED, LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_COPY, TRUE), MPFROMSHORT(MIA_DISABLED))));
    // Each menu window keeps its own item state, so Copy is disabled in both before both are
    // triggered.
    WinSendMsg(toolbar, MM_SETITEMATTR, MPFROM2SHORT(IDM_COPY, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    MenuTriggerItem(menu, IDM_COPY);
    MenuTriggerItem(toolbar, IDM_COPY);
    // Without delivery the list would be empty even if a command had been posted.
    DeliverPosted();
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(MenuWindows, TextMenuBarWrapsOntoMoreRowsWhenNarrow)
{
    // Asks the menu what height it wants at a given width. The menu writes its answer over the
    // proposed cy of 1000.
    auto heightAt = [&](LONG cx) {
        SWP swp{};
        swp.cx = cx;
        swp.cy = 1000;
        WinSendMsg(menu, WM_ADJUSTWINDOWPOS, &swp, nullptr);
        return swp.cy;
    };
    const LONG wide = heightAt(2000);
    // The height of an item serves as the unit, so the limits below do not depend on the font.
    const int row = MenuItemsForTest(menu)[0].rect.height();
    ASSERT_GT(row, 0);
    EXPECT_GE(wide, row);
    EXPECT_LT(wide, 2 * row) << "one row";
    EXPECT_GE(heightAt(1), 3 * row) << "one item per row";
    // Asking about a narrow width must not change the answer for a wide one.
    EXPECT_EQ(wide, heightAt(2000));
    // Somewhere in between, two rows.
    const int all = MenuItemsForTest(menu)[2].rect.right();
    // "all" is the right edge of the third item when all three share a row. Two pixels less no
    // longer hold the three, but still hold the first two, hence two rows.
    EXPECT_GE(heightAt(all - 2), 2 * row);
    EXPECT_LT(heightAt(all - 2), 3 * row);

    // Laid out narrow, the third item sits on a row below the first.
    WidgetOf(menu)->resize(MenuItemsForTest(menu)[0].rect.width() + 8, heightAt(1));
    // Fetched anew after the resize, since the rectangles read earlier belong to another layout.
    std::vector<MenuItemView> items = MenuItemsForTest(menu);
    EXPECT_GT(items[2].rect.top(), items[1].rect.top());
    EXPECT_GT(items[1].rect.top(), items[0].rect.top());
}

TEST_F(MenuWindows, ToolbarShowsItsPicturesInOneRowWithGapsBetweenGroups)
{
    WinSetWindowPos(frame, HWND_TOP, 10, 10, 800, 400, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    SWP swp{};
    swp.cx = 800;
    WinSendMsg(toolbar, WM_ADJUSTWINDOWPOS, &swp, nullptr);
    EXPECT_GE(swp.cy, 24);
    EXPECT_LT(swp.cy, 48) << "one row";
    WidgetOf(toolbar)->resize(800, swp.cy);
    QApplication::processEvents();

    std::vector<MenuItemView> items = MenuItemsForTest(toolbar);
    ASSERT_EQ(22u, items.size());
    // Holds pointers into items, which must therefore stay unchanged for as long as buttons is
    // used.
    std::vector<const MenuItemView*> buttons;
    for (const MenuItemView& item : items) {
        // A separator has no rectangle of its own and shows only as a wider gap between the
        // buttons around it.
        if (item.style & MIS_SEPARATOR) {
            EXPECT_TRUE(item.rect.isEmpty());
            continue;
        }
        // The HTML clean-up is the one button that shows text, so it alone must report no picture.
        EXPECT_EQ(item.id != IDM_HTMLCLEAN, item.hasPicture) << item.id;
        EXPECT_GE(item.rect.height(), 24);
        buttons.push_back(&item);
    }
    ASSERT_EQ(14u, buttons.size());
    // The normal distance, measured between Undo and Cut, which have no separator between them. It
    // stays -1 if they are not neighbours.
    int plainGap = -1;
    for (std::size_t i = 1; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[0]->rect.top(), buttons[i]->rect.top()) << "one row";
        // QRect::right() is the last pixel inside the rectangle, so a button over pixels 0 to 23
        // and one starting at 24 have a gap of 1. A gap above 0 thus means that they do not
        // overlap.
        const int gap = buttons[i]->rect.left() - buttons[i - 1]->rect.right();
        EXPECT_GT(gap, 0);
        if (buttons[i - 1]->id == IDM_UNDO && buttons[i]->id == IDM_CUT)
            plainGap = gap;
    }
    // Gives -1 for an id that is missing or comes first, which fails the group check below.
    auto gapBefore = [&](SHORT id) {
        for (std::size_t i = 1; i < buttons.size(); ++i)
            if (buttons[i]->id == id)
                return buttons[i]->rect.left() - buttons[i - 1]->rect.right();
        return -1;
    };
    for (SHORT groupStart : {IDM_UNDO, IDM_FILESEARCH, IDM_FIND, IDM_FONT})
        EXPECT_GE(gapBefore(groupStart), plainGap + 6) << "double separator before " << groupStart;
    EXPECT_EQ(plainGap, gapBefore(IDM_HTMLCLEAN));

    // The indexes used here follow the order of the buttons: Open is the first and HTML the
    // thirteenth.
    auto tips = WidgetOf(toolbar)->findChildren<QToolButton*>();
    ASSERT_EQ(14, tips.size());
    EXPECT_EQ("Open", tips[0]->toolTip().toStdString()) << "named after the text menu's item";
    EXPECT_EQ("HTML", tips[12]->text().toStdString());
    EXPECT_EQ("HTML clean-up", tips[12]->toolTip().toStdString());
}

TEST_F(MenuWindows, TheFramesLayoutGivesTheToolbarItsHeight)
{
    WinSetWindowPos(frame, HWND_TOP, 10, 10, 600, 400, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    // The test sends no WM_ADJUSTWINDOWPOS here, so the height has to come from the frame's own
    // layout.
    EXPECT_GE(WidgetOf(toolbar)->height(), 24);
    EXPECT_EQ(600, WidgetOf(toolbar)->width());
}

TEST_F(MenuWindows, MouseOpensAPullDownAndChoosesAnItem)
{
    WinSetWindowPos(frame, HWND_TOP, 10, 10, 600, 400, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    QWidget* bar = WidgetOf(menu);
    // Item 1 is Edit. Its rectangle is in the bar's own coordinates, as mouseClick needs.
    QTest::mouseClick(bar, Qt::LeftButton, {}, MenuItemsForTest(menu)[1].rect.center());
    // The cast also gives null when no popup is open, so one assertion covers both cases.
    auto popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(nullptr, popup);
    QAction* copy = nullptr;
    for (QAction* a : popup->actions())
        if (a->text().startsWith("&Copy"))
            copy = a;
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(g_commands.empty()) << "opening the Edit pull-down is no command";
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(copy).center());
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
    DeliverPosted();
    // The extra parentheses keep the commas within the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<Command>{{IDM_COPY, CMDSRC_MENU}}), g_commands);
}

// F10 walks text menu bar -> toolbar -> back; Alt+letter opens a pull-down.
TEST_F(MenuWindows, KeyboardReachesBothMenus)
{
    QWidget* window = WidgetOf(frame);
    auto edit = new QLineEdit(WidgetOf(client));
    WinSetWindowPos(frame, HWND_TOP, 10, 10, 600, 400, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    // Qt reports a focus widget only while a window of the application is active, so activation
    // comes before the focus checks.
    QApplication::setActiveWindow(window);
    edit->show();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_EQ(edit, QApplication::focusWidget());

    QTest::keyClick(edit, Qt::Key_F10);
    EXPECT_EQ(WidgetOf(menu), QApplication::focusWidget());
    // F10 starts at the first item, so one step right reaches Edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // opens Edit
    auto popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ("&Undo\tAlt+Backspace", popup->actions().first()->text().toStdString());
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
    EXPECT_EQ(WidgetOf(menu), QApplication::focusWidget()) << "Esc in a pull-down returns to the bar";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(nullptr, focus);
    // Within the toolbar the focus is on a single button, so its parent is what identifies the
    // toolbar.
    EXPECT_EQ(WidgetOf(toolbar), focus->parentWidget()) << "a toolbar button";
    QTest::keyClick(focus, Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // the second button: Save
    EXPECT_EQ(edit, QApplication::focusWidget()) << "choosing ends the keyboard's visit";
    DeliverPosted();
    EXPECT_EQ((std::vector<Command>{{IDM_SAVE, CMDSRC_MENU}}), g_commands);
    // The offscreen platform leaves a closed pull-down the active window,
    // where a window system gives activation back to the frame.
    QApplication::setActiveWindow(window);

    // A second round without choosing anything, so the list of commands still holds only Save.
    QTest::keyClick(edit, Qt::Key_F10);
    EXPECT_EQ(WidgetOf(menu), QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    ASSERT_NE(nullptr, QApplication::focusWidget());
    EXPECT_EQ(WidgetOf(toolbar), QApplication::focusWidget()->parentWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    EXPECT_EQ(edit, QApplication::focusWidget()) << "the third F10 goes back";

    // The key goes to the edit field, not the bar: Alt+letter has to work while the focus is in
    // the client.
    QTest::keyClick(edit, Qt::Key_E, Qt::AltModifier);
    popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(nullptr, popup);
    QTest::keyClick(popup, Qt::Key_T); // Cu~t
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
    DeliverPosted();
    // Save is left from the first visit to the toolbar, and Cut is the only addition.
    EXPECT_EQ((std::vector<Command>{{IDM_SAVE, CMDSRC_MENU}, {IDM_CUT, CMDSRC_MENU}}), g_commands);
    EXPECT_EQ(edit, QApplication::focusWidget());
}

} // namespace
