// Find, Find Again and Replace through the program's commands, with the
// dialogs' fields and buttons scripted as a user would fill and press them.
#include "program.h"
#include "rows.h"

#include "common/globals.h"
#include "editing/editing.h"

#include "pmdlg.h"
#include "pmmle.h"
#include "testhooks/pmscript.h"
#include "qt/windowinternals.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using qvtest::PrintTo;

// One showing of a dialog: what is typed into its fields, then the button pressed.
struct Showing {
    // An unset field keeps the text the dialog opened with, while an empty string clears it. The
    // rows need both: Find("") empties the target, and later Replace showings leave the fields
    // alone.
    std::optional<std::string> target;
    std::optional<std::string> replacement;
    USHORT button;
};

// A command with the dialog showings it leads to, in the order they open. The list is empty for a
// command that opens no dialog.
struct Action {
    USHORT command;
    std::vector<Showing> showings;
};

// The defaulted comparison lets a whole vector of boxes be checked at once, so number, order and
// wording count together.
struct Box {
    std::string text;
    std::string title;
    bool operator==(const Box&) const = default;
};

// The selection ends are byte offsets into the UTF-8 text, with selMin equal to selMax for a bare
// cursor. Expectations describe the state after the last action, not after each one.
struct FlowCase {
    const char* name;
    std::string text;
    IPT cursor;
    std::vector<Action> actions;
    std::string expectText;
    IPT selMin, selMax;
    std::vector<Box> expectBoxes;
    std::string expectTarget;
};

// The control of a dialog that has the focus, or gets it when the dialog
// shows (scripted dialogs are never shown).
HWND FocusIn(HWND hwndDlg)
{
    // QWidget::focusWidget is asked of the dialog itself because it also answers for a window that
    // is not shown, where the application-wide focus would not.
    QWidget* dlg = WidgetOf(hwndDlg);
    return dlg ? HwndOf(dlg->focusWidget()) : NULLHANDLE;
}

LONG Sel(ULONG which)
{
    return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndMLE, MLM_QUERYSEL, MPFROMLONG(which), nullptr)));
}

const Box kNotFoundFind{"Search string not found.", "Find"};
const Box kNotFoundReplace{"Search string not found.", "Replace"};
const Box kAllReplaced{"All occurrences replaced.", "Replace"};

Action Find(std::string target, USHORT button = DID_OK)
{
    // The replacement stays unset, so Script never addresses a replacement field in the Find
    // dialog.
    return {IDM_FIND, {{std::move(target), std::nullopt, button}}};
}
const Action kFindAgain{IDM_FINDAGAIN, {}};
Action Replace(std::vector<Showing> showings) { return {IDM_REPLACE, std::move(showings)}; }

// The matches start at 0, 4 and 8, each three bytes long, which gives the selections 0-3, 4-7 and
// 8-11 in the rows.
const std::string kAbc = "Abc abc ABC";

const FlowCase kFlows[] = {
    {"FindSelectsTheFirstMatchIgnoringCase", kAbc, 0, {Find("abc")}, kAbc, 0, 3, {}, "abc"},
    {"FindAgainSelectsTheNextMatch", kAbc, 0, {Find("abc"), kFindAgain}, kAbc, 4, 7, {}, "abc"},
    {"FindAgainTwiceReachesTheLast", kAbc, 0, {Find("abc"), kFindAgain, kFindAgain}, kAbc, 8, 11, {}, "abc"},
    {"SearchAtTheEndDoesNotWrap", kAbc, 0, {Find("abc"), kFindAgain, kFindAgain, kFindAgain}, kAbc, 8, 11,
     {kNotFoundFind}, "abc"},
    {"FindStartsAtTheCursor", kAbc, 5, {Find("ABC")}, kAbc, 8, 11, {}, "ABC"},
    {"FindAgainBeforeAnyFindFindsNothing", kAbc, 0, {kFindAgain}, kAbc, 0, 0, {kNotFoundFind}, ""},
    {"FindCancelledSearchesNothingAndKeepsTheTypedTarget", kAbc, 0, {Find("abc", DID_CANCEL)}, kAbc, 0, 0, {}, ""},
    {"FindWithAnEmptyFieldEmptiesTheTarget", kAbc, 0, {Find("abc"), Find(""), kFindAgain}, kAbc, 0, 3,
     {kNotFoundFind}, ""},
    {"FindTakesFiftyCharactersOfTheField", std::string(60, 'a'), 0, {Find(std::string(55, 'a'))},
     std::string(60, 'a'), 0, 50, {}, std::string(50, 'a')},
    {"FieldsTakeTheDocumentsUtf8", "\xC3\x84rger \xC3\xA4rger", 0, {Find("\xC3\xA4RGER")},
     "\xC3\x84rger \xC3\xA4rger", 0, 6, {}, "\xC3\xA4RGER"},
    {"FindIgnoresTheCaseOfEveryLetterAndSelectsAMatchLongerThanTheTarget", "x STRA\u1E9EE", 0,
     {Find("stra\u00DFe")}, "x STRA\u1E9EE", 2, 10, {}, "stra\u00DFe"},
    {"ReplaceAllIgnoresTheCaseOfEveryLetter", "\u03A3 \u03C3 \u03C2", 0,
     {Replace({{"\u03C2", "x", DID_OK}, {std::nullopt, std::nullopt, ID_REPLACEALL}})}, "x x x", 1, 1, {kAllReplaced},
     "\u03C2"},
    {"ReplaceFindThenReplace", "abc abc", 0,
     {Replace({{"abc", "XY", DID_OK}, {std::nullopt, std::nullopt, ID_REPLACE}, {std::nullopt, std::nullopt, DID_CANCEL}})},
     "XY abc", 2, 2, {}, "abc"},
    {"ReplacePressedTwiceInsertsAgainWithoutSearching", "abc abc", 0,
     {Replace({{"abc", "XY", DID_OK},
               {std::nullopt, std::nullopt, ID_REPLACE},
               {std::nullopt, std::nullopt, ID_REPLACE},
               {std::nullopt, std::nullopt, DID_CANCEL}})},
     "XYXY abc", 4, 4, {}, "abc"},
    {"ReplaceAllFromTheMiddleKeepsEarlierMatches", "abc abc abc abc", 4,
     {Replace({{"abc", "X", DID_OK}, {std::nullopt, std::nullopt, ID_REPLACEALL}})}, "abc X X X", 5, 5,
     {kAllReplaced}, "abc"},
    {"ReplaceAllUsesTheTargetOfTheLastFind", "abc def abc def", 0,
     {Replace({{"abc", "Z", DID_OK}, {"def", std::nullopt, ID_REPLACEALL}})}, "Z def Z def", 1, 1, {kAllReplaced},
     "abc"},
    {"ReplaceFindNotFoundEndsTheCommand", "abc", 0, {Replace({{"xyz", "Z", DID_OK}})}, "abc", 0, 0,
     {kNotFoundReplace}, "xyz"},
    {"ReplaceWithAnEmptyTargetEndsAsCancelled", "abc", 0, {Replace({{"", "Z", DID_OK}})}, "abc", 0, 0, {}, ""},
    {"ReplaceWithAnEmptyReplacementEndsAsCancelled", "abc abc", 0,
     {Replace({{"abc", "", DID_OK}, {std::nullopt, std::nullopt, ID_REPLACE}})}, "abc abc", 0, 3, {}, "abc"},
    {"ReplaceAllWithNothingToReplaceStillReports", "abc", 0,
     {Replace({{"abc", "Q", DID_OK}, {std::nullopt, std::nullopt, ID_REPLACEALL}})}, "Q", 1, 1, {kAllReplaced},
     "abc"},
};

class FindReplaceFlow : public ProgramTest, public ::testing::WithParamInterface<FlowCase> {
protected:
    // Queues the answer to one dialog. The handler runs later, when a command opens the dialog, so
    // it holds its own copy of the showing.
    void Script(const Showing& s)
    {
        pmscript::AnswerDialog([s](HWND dlg) {
            // Both dialogs are scripted here, and their target fields have different ids, so the
            // dialog's own id decides which one is filled.
            const ULONG targetId = WinQueryWindowUShortId(dlg) == IDD_FIND ? ID_FINDTARGET : ID_REPLACETARGET;
            if (s.target)
                WinSetDlgItemText(dlg, targetId, s.target->c_str());
            if (s.replacement)
                WinSetDlgItemText(dlg, ID_REPLACEMENT, s.replacement->c_str());
            WinSendDlgItemMsg(dlg, s.button, BM_CLICK, nullptr, nullptr);
        });
    }
};

// Runs one row: text and cursor first, then all message box answers, then for each action its
// dialog answers followed by the command. Answers have to be queued ahead because the dialogs and
// boxes come up while the command runs.
TEST_P(FindReplaceFlow, EndsAsExpected)
{
    const FlowCase& c = GetParam();
    Start();
    SetText(c.text);
    // Equal ends place the cursor without selecting anything. This comes after SetText, since the
    // offset refers to the new text.
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(c.cursor), MPFROMLONG(c.cursor));
    for (size_t i = 0; i < c.expectBoxes.size(); ++i)
        pmscript::AnswerMessageBox(MBID_OK);
    for (const Action& a : c.actions) {
        // A Replace command may show its dialog several times, so its answers are all queued, in
        // order, before the command is sent once.
        for (const Showing& s : a.showings)
            Script(s);
        Command(a.command);
    }
    EXPECT_EQ(Text(), c.expectText);
    EXPECT_EQ(Sel(MLFQS_MINSEL), c.selMin);
    EXPECT_EQ(Sel(MLFQS_MAXSEL), c.selMax);
    // Only text and title differ between rows. Style, owner and parent are the same for every box,
    // so they are checked in the loop instead of being repeated in the table.
    std::vector<Box> boxes;
    for (const auto& shown : pmscript::MessageBoxes()) {
        boxes.push_back({shown.text, shown.title});
        EXPECT_EQ(shown.style, MB_OK | MB_INFORMATION | MB_MOVEABLE);
        EXPECT_EQ(shown.owner, hwndClient);
        EXPECT_EQ(shown.parent, HWND_DESKTOP);
    }
    EXPECT_EQ(boxes, c.expectBoxes);
    // Comparing with a std::string compares the characters of the buffer, not its address.
    EXPECT_EQ(szFindText, c.expectTarget);
}

INSTANTIATE_TEST_SUITE_P(Flows, FindReplaceFlow, ::testing::ValuesIn(kFlows),
                         qvtest::RowName());

// What each showing of the Replace dialog offers.
struct ShowingState {
    // Taken as the dialog opens, before the script changes anything. focusId is the window id of
    // the control that holds the focus.
    bool replaceEnabled;
    bool replaceAllEnabled;
    ULONG focusId;
    std::string target;
    std::string replacement;
};

using ReplaceDialogTest = ProgramTest;

// Goes through three showings in one command: Find selects the match at 0-3, Replace turns it into
// "x", and Cancel ends the command with the other two matches untouched.
TEST_F(ReplaceDialogTest, FirstShowingOffersOnlyFindLaterOnesEverything)
{
    Start();
    SetText("abc abc abc");
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    std::vector<ShowingState> states;
    // Each handler calls this first, so the state is what the program set up and not what the
    // script typed.
    auto record = [&states](HWND dlg) {
        char target[64], replacement[64];
        WinQueryDlgItemText(dlg, ID_REPLACETARGET, sizeof target, target);
        WinQueryDlgItemText(dlg, ID_REPLACEMENT, sizeof replacement, replacement);
        states.push_back({WinIsWindowEnabled(WinWindowFromID(dlg, ID_REPLACE)) != 0,
                          WinIsWindowEnabled(WinWindowFromID(dlg, ID_REPLACEALL)) != 0,
                          WinQueryWindowUShortId(FocusIn(dlg)), target, replacement});
    };
    pmscript::AnswerDialog([&](HWND dlg) {
        record(dlg);
        // Replace is not offered yet: pressing it does nothing.
        WinSendDlgItemMsg(dlg, ID_REPLACE, BM_CLICK, nullptr, nullptr);
        WinSetDlgItemText(dlg, ID_REPLACETARGET, "abc");
        WinSetDlgItemText(dlg, ID_REPLACEMENT, "x");
        WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
    });
    pmscript::AnswerDialog([&](HWND dlg) {
        record(dlg);
        WinSendDlgItemMsg(dlg, ID_REPLACE, BM_CLICK, nullptr, nullptr);
    });
    pmscript::AnswerDialog([&](HWND dlg) {
        record(dlg);
        WinSendDlgItemMsg(dlg, DID_CANCEL, BM_CLICK, nullptr, nullptr);
    });
    Command(IDM_REPLACE);

    // Stops the test here if a showing is missing, because the checks below index all three
    // entries.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_FALSE(states[0].replaceEnabled);
    EXPECT_FALSE(states[0].replaceAllEnabled);
    EXPECT_EQ(states[0].focusId, ID_REPLACETARGET);
    // The second and third showings must look alike: both buttons enabled, both texts kept, and
    // the focus moved on to the replacement field.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(states[i].replaceEnabled) << i;
        EXPECT_TRUE(states[i].replaceAllEnabled) << i;
        EXPECT_EQ(states[i].focusId, ID_REPLACEMENT) << i;
        EXPECT_EQ(states[i].target, "abc") << i;
        EXPECT_EQ(states[i].replacement, "x") << i;
    }
    EXPECT_EQ(Text(), "x abc abc");
    EXPECT_EQ(fReplaceFirstShow, 0u);

    // The next command starts with a first showing again, with the last texts.
    states.clear();
    // Cancelled at once, as only the opening state matters. Replace must be disabled again even
    // though the previous command had enabled it.
    pmscript::AnswerDialog([&](HWND dlg) {
        record(dlg);
        WinSendDlgItemMsg(dlg, DID_CANCEL, BM_CLICK, nullptr, nullptr);
    });
    Command(IDM_REPLACE);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_FALSE(states[0].replaceEnabled);
    EXPECT_EQ(states[0].target, "abc");
    EXPECT_EQ(states[0].replacement, "x");
}

// The first command searches for "bc" and the second only reads what its dialog opens with. Both
// answers are queued up front and used in that order.
TEST_F(ReplaceDialogTest, FindDialogStartsFromTheLastTargetWithTheFocusInItsField)
{
    Start();
    SetText("abc");
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    std::string shown;
    ULONG focus = 0;
    pmscript::AnswerDialog([](HWND dlg) {
        WinSetDlgItemText(dlg, ID_FINDTARGET, "bc");
        WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
    });
    pmscript::AnswerDialog([&](HWND dlg) {
        char text[64];
        WinQueryDlgItemText(dlg, ID_FINDTARGET, sizeof text, text);
        shown = text;
        focus = WinQueryWindowUShortId(FocusIn(dlg));
        WinSendDlgItemMsg(dlg, DID_CANCEL, BM_CLICK, nullptr, nullptr);
    });
    Command(IDM_FIND);
    Command(IDM_FIND);
    EXPECT_EQ(shown, "bc");
    EXPECT_EQ(focus, ID_FINDTARGET);
}

// Three matches are replaced, yet a single Undo must bring all of them back.
TEST_F(ReplaceDialogTest, ReplaceAllIsOneStepForUndo)
{
    Start();
    SetText("abc abc abc");
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    pmscript::AnswerDialog([](HWND dlg) {
        WinSetDlgItemText(dlg, ID_REPLACETARGET, "abc");
        WinSetDlgItemText(dlg, ID_REPLACEMENT, "Q");
        WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
    });
    // Replace All is disabled on the first showing, so the script needs the Find above before it
    // can press it here.
    pmscript::AnswerDialog([](HWND dlg) { WinSendDlgItemMsg(dlg, ID_REPLACEALL, BM_CLICK, nullptr, nullptr); });
    pmscript::AnswerMessageBox(MBID_OK);
    Command(IDM_REPLACE);
    ASSERT_EQ(Text(), "Q Q Q");
    Command(IDM_UNDO);
    EXPECT_EQ(Text(), "abc abc abc");
}

// Too many matches for undo to keep their places: it keeps the replaced
// text instead, and the step before stays.
TEST_F(ReplaceDialogTest, ReplaceAllOfMillionsOfMatchesIsUndoneAndRedoneWithTheStepBefore)
{
    Start();
    // 10 << 20 gives 10,485,760 letters, and each one is a match for the target "a".
    const std::string text(std::size_t{10} << 20, 'a');
    SetText(text);
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    // Typed as a key event so that it becomes an undo step of its own, ahead of the replacement.
    // The cursor is at 0, so the text becomes "x" followed by the letters.
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(WidgetOf(hwndMLE), &x);
    Pump();
    pmscript::AnswerDialog([](HWND dlg) {
        WinSetDlgItemText(dlg, ID_REPLACETARGET, "a");
        WinSetDlgItemText(dlg, ID_REPLACEMENT, "bc");
        WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
    });
    pmscript::AnswerDialog([](HWND dlg) { WinSendDlgItemMsg(dlg, ID_REPLACEALL, BM_CLICK, nullptr, nullptr); });
    pmscript::AnswerMessageBox(MBID_OK);
    Command(IDM_REPLACE);
    std::string replaced = "x";
    for (std::size_t i = 0; i < text.size(); ++i)
        replaced += "bc";
    // Compared inside ASSERT_TRUE because a failing ASSERT_EQ would print both strings, about 20
    // MB each.
    ASSERT_TRUE(Text() == replaced);
    Command(IDM_UNDO);
    EXPECT_TRUE(Text() == "x" + text);
    Command(IDM_REDO);
    EXPECT_TRUE(Text() == replaced);
    // The first Undo takes back the redone replacement, the second the typed x. This shows that
    // the large replacement did not push the earlier step out.
    Command(IDM_UNDO);
    Command(IDM_UNDO);
    EXPECT_TRUE(Text() == text) << "the typed x is undone";
}

// The field that has the focus holds the last text selected, so the keys a
// user presses replace it, or with Enter search for it again.
TEST_F(ReplaceDialogTest, FieldsOpenWithTheLastTextSelected)
{
    Start();
    SetText("abc abc cab");
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    // Sends real key presses to the focused field instead of setting its text, since only typing
    // shows whether the old text was selected. With an empty string just Return is pressed.
    auto press = [](const char* typed) {
        pmscript::AnswerDialog([typed](HWND dlg) {
            QWidget* field = WidgetOf(FocusIn(dlg));
            QTest::keyClicks(field, typed);
            QTest::keyClick(field, Qt::Key_Return);
        });
    };
    press("abc");
    Command(IDM_FIND);
    press(""); // Enter alone: the same search again
    Command(IDM_FIND);
    // The repeated search moves on from the match at 0-3 to the one at 4-7, which also proves that
    // Enter alone kept the target "abc".
    EXPECT_EQ(Sel(MLFQS_MINSEL), 4);
    EXPECT_EQ(Sel(MLFQS_MAXSEL), 7);
    // Had the old text not been selected, the field would hold both texts. The search for "c" goes
    // on from 7 and finds the one at 8, the start of "cab".
    press("c"); // typing replaces the last target
    Command(IDM_FIND);
    EXPECT_STREQ(szFindText, "c");
    EXPECT_EQ(Sel(MLFQS_MINSEL), 8);

    // Replace: the target field on the first showing, the replacement later.
    std::vector<std::string> selected;
    // EM_QUERYSEL returns both ends in one result, start in the low half and end in the high half.
    // For "xy" fully selected they are 0 and 2, so substr takes two characters from 0.
    auto recordSelection = [&selected](HWND dlg) {
        HWND field = FocusIn(dlg);
        const MRESULT sel = WinSendMsg(field, EM_QUERYSEL, nullptr, nullptr);
        char text[64];
        WinQueryWindowText(field, sizeof text, text);
        selected.push_back(std::string(text).substr(SHORT1FROMMR(sel), SHORT2FROMMR(sel) - SHORT1FROMMR(sel)));
    };
    // Back to the start, because the search does not wrap: no "c" follows the one at 8, and a
    // failed Find would end the command before its second showing.
    WinSendMsg(hwndMLE, MLM_SETSEL, MPFROMLONG(0), MPFROMLONG(0));
    // Set directly in the program's buffer, so the second showing has a replacement to select
    // without any typing.
    std::strcpy(szReplaceText, "xy");
    pmscript::AnswerDialog([&](HWND dlg) {
        recordSelection(dlg);
        WinSendDlgItemMsg(dlg, DID_OK, BM_CLICK, nullptr, nullptr);
    });
    pmscript::AnswerDialog([&](HWND dlg) {
        recordSelection(dlg);
        WinSendDlgItemMsg(dlg, DID_CANCEL, BM_CLICK, nullptr, nullptr);
    });
    Command(IDM_REPLACE);
    // The first showing had the last search target selected, the second the replacement.
    EXPECT_EQ(selected, (std::vector<std::string>{"c", "xy"}));
}

} // namespace
