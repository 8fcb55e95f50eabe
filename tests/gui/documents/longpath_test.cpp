// Paths too long for the program's 260-byte path records, from every way a
// path comes in: each is refused with a reason, and none is cut to a shorter
// name, which could be another file's. A decoy file waits at the cut name.
#include "program.h"

#include "documents/documents.h"
#include "common/globals.h"

#include "pmdrag.h"
#include "testhooks/pmscript.h"
#include "rows.h"

namespace {

using qvtest::PrintTo;

constexpr size_t kLongPathSize = 270;

class LongPathTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        folder = dir / std::string(dir.string().size() < 190 ? 200 - dir.string().size() : 10, 'd');
        std::filesystem::create_directories(folder);
        const std::string folderSlash = folder.string() + "/";
        name = std::string(kLongPathSize - folderSlash.size(), 'n');
        longPath = folderSlash + name;
        cutPath = longPath.substr(0, CCHMAXPATH - 1);
        WriteFile(longPath, "the long file");
        WriteFile(cutPath, "the decoy");
        WriteFile(Path("doc.txt"), "the document");
    }

    std::filesystem::path folder;
    std::string name;     // the long path's last component
    std::string longPath; // 270 bytes
    std::string cutPath;  // its first 259 bytes
};

enum class Source { CommandLine, OpenDialog, SaveAsDialog, Drop };

struct LongPathCase {
    const char* name;
    Source source;
    bool documentHasFile; // afterwards: Save writes doc.txt without asking
    const char* status;   // the status line afterwards ("PATH" stands for the long path), or nullptr
    const char* box;      // the message box shown, or nullptr
};

class LongPath : public LongPathTest, public ::testing::WithParamInterface<LongPathCase> {
protected:
    // Hands the long path to the program the row's way.
    void Enter(Source source)
    {
        if (source == Source::CommandLine) {
            Start({longPath});
            return;
        }
        Start({Path("doc.txt").string()});
        switch (source) {
        case Source::OpenDialog:
            pmscript::AnswerFileDialog(longPath);
            Command(IDM_OPEN);
            break;
        case Source::SaveAsDialog:
            SetText("edited");
            pmscript::AnswerFileDialog(longPath);
            pmscript::AnswerMessageBox(MBID_OK);
            Command(IDM_SAVEAS);
            break;
        case Source::Drop: {
            SetText("edited"); // refused before the save-changes question
            PDRAGINFO info = DrgMakeDraginfo({{folder.string() + "/", name}});
            EXPECT_EQ(LONGFROMMR(WinSendMsg(hwndMLE, DM_DROP, info, nullptr)), 0u);
            DrgFreeDraginfo(info);
            break;
        }
        default:
            break;
        }
    }
};

TEST_P(LongPath, IsRefusedWithAReasonAndNoSaveWritesTheCutName)
{
    const LongPathCase& c = GetParam();
    Enter(c.source);
    if (c.status) {
        std::string status = c.status;
        if (auto at = status.find("PATH"); at != std::string::npos)
            status.replace(at, 4, longPath);
        EXPECT_EQ(Status(), status);
    }
    if (c.box) {
        ASSERT_EQ(pmscript::MessageBoxes().size(), 1u);
        EXPECT_EQ(pmscript::MessageBoxes()[0].text, c.box);
        EXPECT_EQ(pmscript::MessageBoxes()[0].title, "Save as");
    } else {
        EXPECT_TRUE(pmscript::MessageBoxes().empty());
    }
    EXPECT_NE(Title(), cutPath);

    SetText("typed afterwards");
    if (!c.documentHasFile)
        pmscript::AnswerFileDialog(std::nullopt);
    Command(IDM_SAVE);
    EXPECT_EQ(ReadFile(cutPath), "the decoy");
    EXPECT_EQ(ReadFile(longPath), "the long file");
    EXPECT_EQ(ReadFile(Path("doc.txt")), c.documentHasFile ? "typed afterwards" : "the document");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, LongPath,
    ::testing::Values(LongPathCase{"CommandLine", Source::CommandLine, false,
                                   " Cannot open PATH: Path longer than 259 bytes", nullptr},
                      LongPathCase{"OpenDialog", Source::OpenDialog, true,
                                   " Cannot open the chosen file: Path longer than 259 bytes", nullptr},
                      LongPathCase{"SaveAsDialog", Source::SaveAsDialog, true, nullptr,
                                   "Cannot save the chosen file: Path longer than 259 bytes"},
                      LongPathCase{"Drop", Source::Drop, true, " Cannot open PATH: Path longer than 259 bytes",
                                   nullptr}),
    qvtest::RowName{});

} // namespace
