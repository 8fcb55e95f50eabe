// Parsing the editor's command line, and the answers that need no window.
#include "cmdline.h"

#include "textutil/progoptions.h"

#include <string_view>

namespace {

const ProgramUsage kProgram{
    "quorvane",
    "usage: quorvane [--] [FILE]\n"
    "Opens FILE, byte for byte, in the Quorvane text editor; without FILE, a new\n"
    "document. A FILE whose name holds \".htm\" (any letter case) is converted\n"
    "from HTML to plain text as it loads.\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "  --         the argument after it is FILE, even if it starts with -\n"};

} // namespace

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine result;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsDone || !IsOption(arg)) {
            if (!result.file)
                result.file = argv[i]; // further files are ignored
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            result.action = CommandLine::Action::Help;
            return result;
        } else if (arg == "--version") {
            result.action = CommandLine::Action::Version;
            return result;
        } else {
            result.action = CommandLine::Action::BadOption;
            result.badOption = argv[i];
            return result;
        }
    }
    return result;
}

int AnswerCommandLine(const CommandLine& commandLine)
{
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        return *StandardOption("--help", kProgram);
    case CommandLine::Action::Version:
        return *StandardOption("--version", kProgram);
    case CommandLine::Action::BadOption:
        return UsageError(kProgram, "unknown option ", commandLine.badOption);
    case CommandLine::Action::Run:
        break;
    }
    return -1;
}
