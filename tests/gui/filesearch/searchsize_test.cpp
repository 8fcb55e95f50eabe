// The file search dialog's size: the user may make it larger, its list of
// found files grows with it, and the size it had when closed is kept in the
// profile for the next opening (a record that would not fit is ignored).
#include "program.h"

#include "common/globals.h"
#include "filesearch/filesearch.h"
#include "filesearch/searchdlg.h"

#include "pmdlg.h"
#include "pmprf.h"
#include "qt/windowinternals.h"
#include "testhooks/pmscript.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeView>

#include <functional>
#include <string>

namespace {

SWP PosOf(HWND hwnd)
{
    // Zeroed first, so a query that writes nothing gives a size of 0 x 0 and a failed comparison,
    // not a stray value.
    SWP swp{};
    WinQueryWindowPos(hwnd, &swp);
    return swp;
}

// Builds the eight bytes the tests expect or plant in the profile: width then height, four bytes
// each, lowest byte first. 400 is 0x190 and gives 90 01 00 00; -400 gives 70 FE FF FF.
std::string SizeRecord(LONG cx, LONG cy)
{
    std::string bytes;
    for (LONG v : {cx, cy})
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(static_cast<ULONG>(v) >> (8 * i));
    return bytes;
}

class SearchSizeTest : public ProgramTest {
protected:
    // Opens the dialog with the menu command and runs steps in it, then closes it.
    void InDialog(std::function<void(HWND)> steps)
    {
        // The answer has to be queued before the command, because the dialog opens and ends inside
        // Command. For the same reason steps may hold references to a test's locals: they have run
        // by the time InDialog returns.
        pmscript::AnswerDialog([steps](HWND dlg) {
            steps(dlg);
            // A failed ASSERT inside steps returns only from steps, so the close still goes out
            // and the command can end.
            WinSendMsg(dlg, WM_CLOSE, nullptr, nullptr);
        });
        Command(IDM_FILESEARCH);
    }
    // The dialog's size at its opening.
    SWP OpeningSize()
    {
        SWP swp{};
        // Closing stores a size in the profile as a side effect, so a test that wants its own
        // record, or none, has to write the profile after this call.
        InDialog([&](HWND dlg) { swp = PosOf(dlg); });
        return swp;
    }
};

// A drag on the sizing border, as the window system reports it.
void UserResizes(HWND dlg, int cx, int cy)
{
    // A scripted dialog is not visible, and Qt holds back the resize event of a hidden widget
    // until it is shown. Hence show() comes before resize(), and the pending events are run before
    // the caller measures anything.
    QWidget* widget = WidgetOf(dlg);
    widget->show();
    widget->resize(cx, cy);
    QApplication::processEvents();
}

TEST_F(SearchSizeTest, TheListOfFoundFilesGrowsWithTheDialogTheRowsBelowKeepTheirPlace)
{
    Start();
    InDialog([](HWND dlg) {
        const SWP before = PosOf(dlg);
        const HWND list = WinWindowFromID(dlg, IDC_FS_RESULTS), field = WinWindowFromID(dlg, IDC_FS_TERM1 + 3),
                   search = WinWindowFromID(dlg, IDC_FS_SEARCH);
        // Positions are taken before the resize, so the checks below compare differences and don't
        // depend on the font or the template's numbers.
        const SWP listBefore = PosOf(list), fieldBefore = PosOf(field), searchBefore = PosOf(search);

        UserResizes(dlg, before.cx + 200, before.cy + 150);
        ASSERT_EQ(PosOf(dlg).cx, before.cx + 200);
        const SWP listAfter = PosOf(list), fieldAfter = PosOf(field), searchAfter = PosOf(search);
        EXPECT_EQ(listAfter.x, listBefore.x);
        // y counts from the lower edge, so an unchanged y with a larger cy means that the list
        // grew upwards while the rows below it stayed put.
        EXPECT_EQ(listAfter.y, listBefore.y);
        EXPECT_EQ(listAfter.cx, listBefore.cx + 200);
        EXPECT_EQ(listAfter.cy, listBefore.cy + 150);
        EXPECT_EQ(fieldAfter.y, fieldBefore.y) << "counted from the lower edge";
        EXPECT_EQ(fieldAfter.cx, fieldBefore.cx + 200);
        EXPECT_EQ(fieldAfter.cy, fieldBefore.cy);
        // The button keeps both its place and its width, unlike the entry field, which takes up
        // the extra 200 pixels.
        EXPECT_EQ(searchAfter.x, searchBefore.x);
        EXPECT_EQ(searchAfter.y, searchBefore.y);
        EXPECT_EQ(searchAfter.cx, searchBefore.cx);

        // A request far below the minimum brings both directions back to the opening size, and the
        // list must shrink back with the dialog.
        UserResizes(dlg, 20, 20);
        EXPECT_EQ(PosOf(dlg).cx, before.cx) << "never smaller than the template";
        EXPECT_EQ(PosOf(dlg).cy, before.cy);
        EXPECT_EQ(PosOf(list).cy, listBefore.cy);
    });
}

TEST_F(SearchSizeTest, TheSizeAtClosingIsStoredAndRestored)
{
    Start();
    SWP opening{};
    LONG listGapAtTop = 0;
    InDialog([&](HWND dlg) {
        opening = PosOf(dlg);
        const SWP list = PosOf(WinWindowFromID(dlg, IDC_FS_RESULTS));
        // The space above the list, since y + cy is its upper edge. A dialog 300 high with a list
        // at y 100 and 150 high has a gap of 50.
        listGapAtTop = opening.cy - (list.y + list.cy);
    });
    // With SWP_SIZE alone the two zeros for the position are ignored. The closing at the end of
    // InDialog is what writes the record.
    InDialog([&](HWND dlg) { WinSetWindowPos(dlg, NULLHANDLE, 0, 0, opening.cx + 120, opening.cy + 80, SWP_SIZE); });
    char record[16];
    // Goes in as the room in the buffer and comes back as the length read. The buffer is larger
    // than the eight bytes expected, so a longer record would show as a difference below.
    ULONG cb = sizeof record;
    ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "KORA", "searchsize", record, &cb));
    EXPECT_EQ(std::string(record, cb), SizeRecord(opening.cx + 120, opening.cy + 80));

    InDialog([&](HWND dlg) {
        const SWP swp = PosOf(dlg);
        EXPECT_EQ(swp.cx, opening.cx + 120);
        EXPECT_EQ(swp.cy, opening.cy + 80);
        // y is the lower edge and y + cy the upper one, so these two checks keep the restored
        // dialog within the screen's height.
        EXPECT_GE(swp.y, 0);
        EXPECT_LE(swp.y + swp.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)) << "on the screen";
        // The list was laid out for the restored size: as far from the top as in the template.
        const SWP list = PosOf(WinWindowFromID(dlg, IDC_FS_RESULTS));
        EXPECT_EQ(swp.cy - (list.y + list.cy), listGapAtTop);
    });
}

TEST_F(SearchSizeTest, ExitWithTheDialogOpenStoresItsSize)
{
    Start();
    const SWP opening = OpeningSize();
    // Null data deletes the entry that OpeningSize left behind by closing the dialog. A record
    // found later can then come only from the exit.
    PrfWriteProfileData(HINI_USERPROFILE, "KORA", "searchsize", nullptr, 0);
    // InDialog is not used here, as it would close the dialog with WM_CLOSE. The record is read
    // while the dialog is still open, so it is the exit command that must have written it.
    pmscript::AnswerDialog([&](HWND dlg) {
        UserResizes(dlg, opening.cx + 90, opening.cy + 60);
        Command(IDM_EXIT);
        EXPECT_TRUE(QuitPosted());
        char record[16];
        ULONG cb = sizeof record;
        ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "KORA", "searchsize", record, &cb));
        EXPECT_EQ(std::string(record, cb), SizeRecord(opening.cx + 90, opening.cy + 60));
        // Ends the modal dialog, so that the Command call that opened it can return.
        WinDismissDlg(dlg, 1);
    });
    Command(IDM_FILESEARCH);
}

// One unusable record; name becomes the last part of the test's name and so may hold only letters,
// digits and underscores.
struct BadRecord {
    const char* name;
    std::string bytes;
};

class StoredSize : public SearchSizeTest, public ::testing::WithParamInterface<BadRecord> {};

// The screen here is 800 x 600.
TEST_P(StoredSize, ThatCannotBeUsedGivesTheTemplatesSize)
{
    Start();
    const SWP opening = OpeningSize();
    const std::string& bytes = GetParam().bytes;
    // Written after OpeningSize, whose closing stores a valid record that would otherwise replace
    // this one.
    PrfWriteProfileData(HINI_USERPROFILE, "KORA", "searchsize", bytes.data(), ULONG(bytes.size()));
    InDialog([&](HWND dlg) {
        EXPECT_EQ(PosOf(dlg).cx, opening.cx);
        EXPECT_EQ(PosOf(dlg).cy, opening.cy);
    });
}

// Seven bytes instead of eight, a width of 20 below the template's, a width of 5000 beyond the 800
// of the screen, and a height of -400.
INSTANTIATE_TEST_SUITE_P(Records, StoredSize,
                         ::testing::Values(BadRecord{"TooShort", SizeRecord(400, 400).substr(0, 7)},
                                           BadRecord{"TooSmall", SizeRecord(20, 400)},
                                           BadRecord{"WiderThanTheScreen", SizeRecord(5000, 400)},
                                           BadRecord{"Negative", SizeRecord(400, -400)}),
                         [](const ::testing::TestParamInfo<BadRecord>& info) { return std::string(info.param.name); });

// A path too long for its column shows whole in a tooltip; once the dialog
// is wide enough, the column shows it whole.
TEST_F(SearchSizeTest, ThePathColumnShowsTheWholePathOrATooltip)
{
    Start();
    InDialog([](HWND dlg) {
        const std::string path = "/home/somebody/projects/quorvane/tests/fixtures/deeply/nested/folder/NOTES.TXT";
        WinSendMsg(dlg, WM_FS_FOUND, const_cast<char*>(path.c_str()), const_cast<char*>(path.c_str()));
        auto view = WidgetOf(WinWindowFromID(dlg, IDC_FS_RESULTS))->findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        const SWP opening = PosOf(dlg);
        // Sends the event Qt sends when the mouse rests on the path cell of the first row, then
        // reads the tooltip on show, which is empty if there is none. The cell is measured on each
        // call because the column's width changes with the dialog.
        auto tooltipOverPath = [&] {
            const QRect cell = view->visualRect(view->model()->index(0, 1));
            QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(view->viewport(), &help);
            return QToolTip::text().toStdString();
        };
        EXPECT_EQ(view->model()->index(0, 1).data().toString().toStdString(), path);
        // 790 is almost the full width of the 800 pixel screen, which leaves room for the whole
        // path; the height stays as it was.
        UserResizes(dlg, 790, opening.cy);
        EXPECT_EQ(tooltipOverPath(), "") << "whole: no tooltip";
        UserResizes(dlg, opening.cx, opening.cy);
        EXPECT_EQ(tooltipOverPath(), path) << "cut: the tooltip shows it whole";
    });
}

} // namespace
