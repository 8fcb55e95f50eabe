// --help, --version and wrong options of the three programs, run as
// processes without a display: the answers must need no window system.
#include "tempdir.h"
#include "toolrun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Program {
    const char* name;
    const char* path;
};

const Program kPrograms[] = {
    {"quorvane", QV_EDITOR},
    {"quorvane-search", QV_SEARCH_TOOL},
    {"quorvane-html2text", QV_HTML2TEXT},
};

class CommandLine : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override
    {
        // No display of any kind: the editor aborts if it tries to open one.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(name);
    }
    ToolRun Run(const std::vector<std::string>& args) { return RunTool(GetParam().path, args, dir_.path()); }

    TempDir dir_;
};

TEST_P(CommandLine, HelpAndVersionPrintToStandardOutputAndSucceed)
{
    const std::string name = GetParam().name;
    for (const char* help : {"--help", "-h"}) {
        const ToolRun run = Run({help});
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_EQ(run.out.rfind("usage: " + name + " ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("--version"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    const ToolRun run = Run({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, name + " " QV_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

TEST_P(CommandLine, UnknownOptionPrintsTheUsageToStandardErrorAndExitsWithTwo)
{
    const std::string name = GetParam().name;
    const ToolRun run = Run({"--bogus", "file"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(name + ": unknown option --bogus\nusage: " + name + " ", 0), 0u) << run.err;
}

// An encoding the editor does not know is refused before any window opens.
TEST(EditorEncodingOption, UnknownNamePrintsToStandardErrorAndExitsWithTwo)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        ::unsetenv(name);
    TempDir dir;
    ToolRun run = RunTool(QV_EDITOR, {"--encoding", "klingon", "file.txt"}, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("quorvane: unknown encoding: klingon\nusage: quorvane ", 0), 0u) << run.err;
    run = RunTool(QV_EDITOR, {"--encoding"}, dir.path());
    EXPECT_EQ(run.status, 2);
    // A known name passes the options and reaches the window system (none here).
    run = RunTool(QV_EDITOR, {"--encoding=KOI8-r", "file.txt"}, dir.path());
    EXPECT_EQ(run.status, 1) << run.err;
}

// Opening a window without a display says why and fails, instead of aborting.
TEST(EditorWithoutADisplay, SaysSoAndExitsWithOne)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        ::unsetenv(name);
    TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"file.txt"}}) {
        const ToolRun run = RunTool(QV_EDITOR, args, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "quorvane: cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLine, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (*p != '-')
                                     name += *p;
                             return name;
                         });

} // namespace
