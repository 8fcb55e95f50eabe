// The command table against the menu bar and toolbar templates: every item
// a user can choose (the text's context menu too) has a handler, and every
// handler is reachable.
#include "common/globals.h"
#include "shell/commands.h"

#include "pmres.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Walks a template and its submenus recursively. The results are sets, so an item found in both
// the menu bar and the toolbar counts once, and several templates can be gathered into the same
// pair of sets.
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
    // Rows are counted per id, because a set alone would hide a command that is listed twice.
    std::map<int, int> rowsPerId;
    for (const CommandRow& row : kCommands) {
        ++rowsPerId[row.id];
        EXPECT_NE(nullptr, row.run) << "command " << row.id << " has no handler";
    }
    std::set<int> handled;
    for (const auto& [id, rows] : rowsPerId) {
        EXPECT_EQ(1, rows) << "command " << id << " has one row";
        handled.insert(id);
    }

    std::set<int> commands, pullDowns;
    // The templates are dereferenced in the loop below, so a missing one has to stop the test
    // here.
    ASSERT_NE(nullptr, ResFindMenu(ID_MENUBAR));
    ASSERT_NE(nullptr, ResFindMenu(ID_TOOLBAR));
    ASSERT_NE(nullptr, ResFindMenu(ID_CONTEXTMENU));
    for (ULONG menu : {ID_MENUBAR, ID_TOOLBAR, ID_CONTEXTMENU})
        CollectCommands(*ResFindMenu(menu), &commands, &pullDowns);
    // Equality checks both directions at once: an item without a row and a row without an item
    // each make the sets differ.
    EXPECT_EQ(handled, commands) << "every command is reachable, and nothing else";
    EXPECT_EQ((std::set<int>{IDM_FILEMENU, IDM_EDITMENU, IDM_ABOUTMENU}), pullDowns);
    for (int id : pullDowns)
        EXPECT_FALSE(handled.count(id)) << "pull-down " << id << " is no command";
}

} // namespace
