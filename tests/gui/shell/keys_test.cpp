// The main window's keys for menu commands, pressed in the text as a user
// would: each sends its command, and the command does what the menu does.
#include "program.h"

#include "common/globals.h"

#include "pmdlg.h"
#include "pmmle.h"
#include "qt/windowinternals.h"
#include "testhooks/menusupport.h"
#include "testhooks/pmscript.h"

#include <QApplication>
#include <QTest>

#include <vector>

namespace {

struct KeyRow {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    USHORT command;
    const char* hint; // as the menu item shows it
};

// Makes googletest print a row by its name in messages instead of dumping its bytes.
void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.name; }

const KeyRow kKeys[] = {
    {"CtrlN", Qt::Key_N, Qt::ControlModifier, IDM_NEW, "Ctrl+N"},
    {"CtrlO", Qt::Key_O, Qt::ControlModifier, IDM_OPEN, "Ctrl+O"},
    {"CtrlS", Qt::Key_S, Qt::ControlModifier, IDM_SAVE, "Ctrl+S"},
    {"CtrlShiftS", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, IDM_SAVEAS, "Ctrl+Shift+S"},
    {"CtrlQ", Qt::Key_Q, Qt::ControlModifier, IDM_EXIT, "Ctrl+Q"},
    {"CtrlF", Qt::Key_F, Qt::ControlModifier, IDM_FIND, "Ctrl+F"},
    {"F3", Qt::Key_F3, Qt::NoModifier, IDM_FINDAGAIN, "F3"},
    {"CtrlH", Qt::Key_H, Qt::ControlModifier, IDM_REPLACE, "Ctrl+H"},
};

// The commands that reach the client, recorded instead of run.
std::vector<std::pair<USHORT, USHORT>> commandsSeen;
// Notes the command and its source, then swallows it, so that Exit or Open can be tested without
// ending the program or raising a dialog. Other messages get the default handling, not the
// program's own.
MRESULT RecordCommands(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        commandsSeen.emplace_back(SHORT1FROMMP(mp1), SHORT1FROMMP(mp2));
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class KeysTest : public ProgramTest {
protected:
    // Presses the key in the text, where the focus is after start-up.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to whatever has the focus, as a user's would. The check on the window
        // catches the case where a dialog or another window holds it.
        QWidget* text = QApplication::focusWidget();
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->window(), WidgetOf(hwndFrame));
        QTest::keyClick(text, key, modifiers);
        Pump();
    }
};

class EachKey : public KeysTest, public ::testing::WithParamInterface<KeyRow> {};

TEST_P(EachKey, SendsItsMenuCommandAndTheMenuNamesIt)
{
    const KeyRow& row = GetParam();
    Start();
    SetText("abc");
    WinSubclassWindow(hwndClient, RecordCommands);
    Press(row.key, row.modifiers);
    // Comparing the whole list also catches a key that sends its command twice. The source must be
    // the accelerator, not the menu.
    EXPECT_EQ(commandsSeen, (std::vector<std::pair<USHORT, USHORT>>{{row.command, CMDSRC_ACCELERATOR}}));
    EXPECT_EQ(Text(), "abc") << "the key does not reach the text";
    const std::string shown = MenuItemQtText(hwndMenu, row.command);
    // The shortcut stands behind a tab in the item's text. Without a tab, find gives npos, npos +
    // 1 is 0, and the whole label is compared and fails against the hint.
    EXPECT_EQ(shown.substr(shown.find('\t') + 1), row.hint);
}

INSTANTIATE_TEST_SUITE_P(Keys, EachKey, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyRow>& info) { return std::string(info.param.name); });

TEST_F(KeysTest, CtrlSSavesTheDocument)
{
    WriteFile(Path("a.txt"), "old");
    Start({Path("a.txt").string()});
    SetText("new text");
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(Path("a.txt")), "new text");
}

TEST_F(KeysTest, CtrlOOpensTheChosenFileAndCtrlNStartsANewDocument)
{
    WriteFile(Path("b.txt"), "bee");
    Start();
    // Has to be queued first, because the key press runs the command and with it the file dialog.
    pmscript::AnswerFileDialog(Path("b.txt").string());
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Title(), Path("b.txt").string());
    EXPECT_EQ(Text(), "bee");
    // The file was just loaded and not changed, so New asks nothing and no answer is queued for
    // it.
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Title(), "Untitled");
    EXPECT_EQ(Text(), "");
}

TEST_F(KeysTest, F3FindsTheNextMatchAndCtrlQEndsTheProgram)
{
    Start();
    SetText("ab ab");
    // The search starts from the cursor, so it is put at the start. Ctrl+F then finds the "ab" at
    // 0 and F3 the next one at 3.
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    pmscript::AnswerDialog([](HWND dlg) {
        WinSetDlgItemText(dlg, 701, "ab");
        WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
    });
    Press(Qt::Key_F, Qt::ControlModifier);
    Press(Qt::Key_F3);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYSEL, MPFROMLONG(MLFQS_MINSEL), nullptr)), 3u);
    // The text has changed: Exit asks, and the close asks again.
    pmscript::AnswerMessageBox(MBID_NO);
    // Exit and the close that follows each use up one answer; with a single one queued the second
    // question would have none.
    pmscript::AnswerMessageBox(MBID_NO);
    Press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QuitPosted());
}

} // namespace
