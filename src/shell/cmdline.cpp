// Parsing the editor's command line, and the answers that need no window.
#include "cmdline.h"

#include "textutil/progoptions.h"

#include "codepages.h"

#include <string_view>

namespace {

// Shared by every answer below, so help, version and usage errors speak for the same program.
const ProgramUsage kProgram{
    "quorvane",
    "usage: quorvane [--encoding NAME] [--] [FILE]\n"
    "Opens FILE, byte for byte, in the Quorvane text editor; without FILE, a new\n"
    "document. A FILE whose name holds \".htm\" (any letter case) is converted\n"
    "from HTML to plain text as it loads.\n"
    "  --encoding NAME  read FILE in this encoding (as iconv names it: UTF-8,\n"
    "                   WINDOWS-1252, ISO-8859-1, ISO-8859-15, IBM850, IBM437,\n"
    "                   WINDOWS-1250, ISO-8859-2, WINDOWS-1251, ISO-8859-5, KOI8-R,\n"
    "                   KOI8-U, IBM866, ISO-8859-7, WINDOWS-1253, WINDOWS-1254);\n"
    "                   without it, the bytes decide\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n"
    "  --               the argument after it is FILE, even if it starts with -\n"};

} // namespace

// Stops at the first argument that settles the action, so in "--help --bad" the second is never
// looked at. The result's strings point into argv, which must outlive it.
CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine result;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Options are still recognised after a file name, until "--" is seen.
        if (optionsDone || !IsOption(arg)) {
            if (!result.file)
                result.file = argv[i]; // further files are ignored
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            result.action = CommandLine::Action::Help;
            return result;
        } else if (arg == "--encoding" || arg.starts_with("--encoding=")) {
            // The name is either the next argument, which ++i consumes so that it is not taken for
            // the file, or what follows the 11 characters of "--encoding=". With nothing after
            // "--encoding" it is empty rather than null, which AnswerCommandLine relies on.
            const char* name = arg == "--encoding" ? (i + 1 < argc ? argv[++i] : "") : argv[i] + 11;
            const codepage::Page* page = codepage::ByName(name);
            if (!page) {
                result.action = CommandLine::Action::BadEncoding;
                result.badOption = name;
                return result;
            }
            // When the option is repeated, the last encoding holds.
            result.codePage = page->number;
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
        // The result is dereferenced untested, so StandardOption has to recognise both spellings
        // passed here; "-h" was already turned into Help by the parser.
        return *StandardOption("--help", kProgram);
    case CommandLine::Action::Version:
        return *StandardOption("--version", kProgram);
    case CommandLine::Action::BadOption:
        return UsageError(kProgram, "unknown option ", commandLine.badOption);
    case CommandLine::Action::BadEncoding:
        // An empty name would leave the message without an ending, hence the substitute text.
        return UsageError(kProgram, "unknown encoding: ", *commandLine.badOption ? commandLine.badOption : "(none given)");
    case CommandLine::Action::Run:
        break;
    }
    // Reached only when no case returned a status, which tells the caller to go on and open the
    // editor.
    return -1;
}
