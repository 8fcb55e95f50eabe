// The main window's menus and layout: every menu and toolbar item reaches
// the command table, and the frame stacks menu bar, toolbar, editor and
// status line at any width.
#include "program.h"

#include "resources/resources.h"
#include "common/globals.h"
#include "shell/shell.h"

#include "pmgpi.h"
#include "pmmenu.h"
#include "testhooks/menusupport.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <set>

namespace {

std::vector<USHORT> commands;
// Nothing is passed on, so no command really runs and all items can be triggered one after another
// in the same program.
MRESULT RecordingClientProc(HWND, ULONG msg, MPARAM mp1, MPARAM)
{
    if (msg == WM_COMMAND)
        commands.push_back(SHORT1FROMMP(mp1));
    return nullptr;
}

// Every item id of a template, pull-downs' items included.
void CollectIds(const MENUTEMPLATE* menu, std::vector<SHORT>& commandIds, std::vector<SHORT>& pullDownIds)
{
    for (ULONG i = 0; i < menu->count; ++i) {
        const MENUTEMPLATEITEM& item = menu->items[i];
        if (item.afStyle & MIS_SUBMENU) {
            pullDownIds.push_back(item.id);
            CollectIds(item.submenu, commandIds, pullDownIds);
        } else if (!(item.afStyle & MIS_SEPARATOR)) {
            commandIds.push_back(item.id);
        }
    }
}

using MenuLayoutTest = ProgramTest;

TEST_F(MenuLayoutTest, EveryItemReachesTheCommandTableAndPullDownsNever)
{
    Start();
    WinSubclassWindow(hwndClient, RecordingClientProc);
    // Pairs each menu window with the number of the template whose items it should hold.
    for (auto [menu, id] : {std::pair{hwndMenu, 10}, std::pair{hwndToolbar, 30}}) {
        std::vector<SHORT> ids, pullDowns;
        CollectIds(ResFindMenu(id), ids, pullDowns);
        for (SHORT item : ids) {
            // Emptied before each trigger, so that the list can be compared as a whole: exactly
            // one command, with the item's own id.
            commands.clear();
            ASSERT_TRUE(MenuTriggerItem(menu, item)) << item;
            // Lets queued messages be delivered before the list is looked at.
            Pump();
            EXPECT_EQ(commands, std::vector<USHORT>{static_cast<USHORT>(item)}) << "menu " << id << " item " << item;
        }
        for (SHORT item : pullDowns) {
            commands.clear();
            // The result is not checked, since what counts is that no command arrives from a
            // pull-down.
            MenuTriggerItem(menu, item);
            Pump();
            EXPECT_TRUE(commands.empty()) << "pull-down " << item;
        }
    }
    std::vector<SHORT> ids, pullDowns;
    CollectIds(ResFindMenu(ID_MENUBAR), ids, pullDowns);
    // Compared as sets, because the order of the pull-downs in the template does not matter here.
    EXPECT_EQ(std::set<SHORT>(pullDowns.begin(), pullDowns.end()), (std::set<SHORT>{IDM_FILEMENU, IDM_EDITMENU, IDM_ABOUTMENU}));
}

SWP PosOf(HWND hwnd)
{
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    return swp;
}

TEST_F(MenuLayoutTest, FrameStacksMenuToolbarEditorAndStatusLine)
{
    Start();
    FONTMETRICS metrics{};
    // The height expected of the status line is that of its own font, so the metrics are taken
    // from the status window's presentation space and not from a fixed number.
    HPS hps = WinGetPS(hwndStatus);
    GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
    WinReleasePS(hps);

    SWP wideMenu{}, wideToolbar{};
    // The wide size has to come first: its menu and toolbar are kept as the measure for the narrow
    // one.
    for (LONG width : {800, 100}) {
        WinSetWindowPos(hwndFrame, NULLHANDLE, 10, 10, width, 400, SWP_SIZE | SWP_MOVE);
        const SWP menu = PosOf(hwndMenu), toolbar = PosOf(hwndToolbar), client = PosOf(hwndClient),
                  editor = PosOf(hwndMLE), status = PosOf(hwndStatus), encoding = PosOf(hwndEncoding);
        SCOPED_TRACE("width " + std::to_string(width));
        // The origin is at the bottom left, so y + cy is a window's top edge. The checks go down
        // from the frame's height of 400 through the toolbar and the client to the status line at
        // 0.
        EXPECT_EQ(menu.y + menu.cy, 400) << "the text menu bar is at the top";
        EXPECT_EQ(toolbar.y + toolbar.cy, menu.y) << "the toolbar sits directly under it";
        EXPECT_GT(toolbar.cy, 0);
        EXPECT_EQ(status.y, 0);
        EXPECT_EQ(status.cy, metrics.lMaxBaselineExt);
        // The status text and the encoding field share the bottom row without gap or overlap:
        // their widths add up to the frame's, and the field begins where the text ends.
        EXPECT_EQ(status.cx + encoding.cx, width) << "the encoding's field takes the right end";
        EXPECT_EQ(encoding.x, status.cx);
        EXPECT_EQ(encoding.y, 0);
        EXPECT_EQ(client.y, status.cy) << "the editor ends directly above the status line";
        EXPECT_EQ(client.y + client.cy, toolbar.y);
        EXPECT_GT(client.cy, 0);
        EXPECT_EQ(editor.cx, client.cx);
        EXPECT_EQ(editor.cy, client.cy) << "the editor fills the client";
        // Every button whole inside the toolbar, none over another.
        std::vector<QRect> buttons;
        for (const MenuItemView& item : MenuItemsForTest(hwndToolbar))
            if (!(item.style & MIS_SEPARATOR))
                buttons.push_back(item.rect);
        const QRect bar(0, 0, toolbar.cx, toolbar.cy);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_TRUE(bar.contains(buttons[i])) << "button " << i << " is clipped";
            // Comparing each button with the ones before it covers every pair once.
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(buttons[i].intersects(buttons[j])) << "buttons " << j << " and " << i << " overlap";
        }
        if (width == 800) {
            wideMenu = menu;
            wideToolbar = toolbar;
        } else {
            EXPECT_GT(menu.cy, wideMenu.cy) << "a narrow window wraps the menu onto more rows";
            EXPECT_GT(toolbar.cy, wideToolbar.cy) << "and the toolbar too";
        }
    }
}

// How much of a menu item's rectangle shows the highlight colour.
double HighlightedShare(QWidget* bar, const QRect& item)
{
    const QImage image = bar->grab().toImage();
    const QRgb highlight = bar->palette().color(QPalette::Highlight).rgb();
    int hits = 0;
    // QRect's bottom and right are the last pixels inside it, hence <= in both loops. The item's
    // coordinates are used as image pixels, which holds at a scale factor of 1, and the rectangle
    // must not be empty because its area is the divisor.
    for (int y = item.top(); y <= item.bottom(); ++y)
        for (int x = item.left(); x <= item.right(); ++x)
            hits += image.pixel(x, y) == highlight;
    return double(hits) / (item.width() * item.height());
}

TEST_F(MenuLayoutTest, F10HighlightsTheFirstItemOfTheMenuBar)
{
    Start();
    // Without an active window the first top-level one is taken. It is then made active and waited
    // for, because the focus widget is asked for next.
    QWidget* window = QApplication::activeWindow() ? QApplication::activeWindow() : QApplication::topLevelWidgets().front();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    const std::vector<MenuItemView> items = MenuItemsForTest(hwndMenu);
    ASSERT_GE(items.size(), 2u);

    QTest::keyClick(editor, Qt::Key_F10);
    // The focus is asked for again after F10, since the widget that now has it is taken as the
    // menu bar and gets the next key.
    QWidget* bar = QApplication::focusWidget();
    ASSERT_NE(bar, editor) << "F10 gives the keyboard to the menu bar";
    // More than half is enough, because the label's own pixels cover part of the highlight. An
    // item that is not selected must show none of it.
    EXPECT_GT(HighlightedShare(bar, items[0].rect), 0.5) << "the first item shows as selected";
    EXPECT_EQ(HighlightedShare(bar, items[1].rect), 0.0);

    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(HighlightedShare(bar, items[0].rect), 0.0);
    EXPECT_GT(HighlightedShare(bar, items[1].rect), 0.5) << "the selection follows the arrows";
}

TEST_F(MenuLayoutTest, BothBarsHideAndShowTogether)
{
    Start();
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
    WinSetWindowPos(hwndFrame, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
    // Equality alone would also hold with both bars hidden, so the next check makes sure that they
    // came back after the restore.
    EXPECT_EQ(WinIsWindowVisible(hwndMenu), WinIsWindowVisible(hwndToolbar));
    EXPECT_TRUE(WinIsWindowVisible(hwndMenu));
}

} // namespace
