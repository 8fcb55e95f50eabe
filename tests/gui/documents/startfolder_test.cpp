// Where the Open and Save As dialogs start: the document's folder, else the
// folder last used, else the current directory (an empty suggestion).
#include "program.h"

#include "common/globals.h"

#include "testhooks/pmscript.h"

#include <filesystem>

namespace {

class StartFolderTest : public ProgramTest {
protected:
    // What the next dialog of the command suggests; the dialog is cancelled.
    std::string Suggested(USHORT command)
    {
        pmscript::AnswerFileDialog(std::nullopt);
        Command(command);
        return pmscript::FileDialogs().empty() ? "(none)" : pmscript::FileDialogs().back().suggested;
    }
    std::string Folder(const std::string& name) { return Path(name).string() + "/"; }
};

TEST_F(StartFolderTest, WithNoFolderUsedYetTheCurrentDirectory)
{
    Start();
    EXPECT_EQ(Suggested(IDM_OPEN), "");
    SetText("text");
    EXPECT_EQ(Suggested(IDM_SAVEAS), "Untitled");
}

// Open and New empty the editor, which counts as a change: each later New
// or Open asks first, and is answered No.
TEST_F(StartFolderTest, TheDocumentsFolderThenAfterNewTheFolderLastUsed)
{
    std::filesystem::create_directories(Path("notes"));
    std::filesystem::create_directories(Path("other"));
    WriteFile(Path("notes/a.txt"), "a");
    WriteFile(Path("other/b.txt"), "b");
    Start({Path("notes/a.txt").string()});
    EXPECT_EQ(Suggested(IDM_SAVEAS), Path("notes/a.txt").string());
    EXPECT_EQ(Suggested(IDM_OPEN), Folder("notes"));

    pmscript::AnswerMessageBox(MBID_NO);
    Command(IDM_NEW);
    SetText("new");
    EXPECT_EQ(Suggested(IDM_SAVEAS), Folder("notes") + "Untitled");

    // A file opened from another folder: that folder is the one used last.
    pmscript::AnswerMessageBox(MBID_NO);
    pmscript::AnswerFileDialog(Path("other/b.txt").string());
    Command(IDM_OPEN);
    ASSERT_EQ(Title(), Path("other/b.txt").string());
    Command(IDM_NEW);
    pmscript::AnswerMessageBox(MBID_NO);
    EXPECT_EQ(Suggested(IDM_OPEN), Folder("other"));

    // Saved under a new name: the document's new folder.
    SetText("saved");
    pmscript::AnswerFileDialog(Path("notes/c.txt").string());
    Command(IDM_SAVEAS);
    ASSERT_EQ(ReadFile(Path("notes/c.txt")), "saved");
    pmscript::AnswerMessageBox(MBID_NO);
    EXPECT_EQ(Suggested(IDM_OPEN), Folder("notes"));
}

} // namespace
