// The editor's command line: [--help | --version] [--encoding NAME] [--] [FILE].
#pragma once

struct CommandLine {
    enum class Action { Run, Help, Version, BadOption, BadEncoding };
    Action action = Action::Run;
    const char* file = nullptr;      // Run: the file to load (the first one given), or nullptr
    unsigned long codePage = 0;      // Run: the encoding FILE is read in; 0: its bytes decide
    const char* badOption = nullptr; // BadOption: the option not understood; BadEncoding: the name
};

// Reads the arguments after the program name. "--" ends the options, so a
// file whose name starts with "-" can still be named; "-" alone is a file.
CommandLine ParseCommandLine(int argc, char** argv);

// Help, version, an unknown option or encoding: prints what the user asked for (to
// standard output) or the usage (to standard error) and returns the exit
// status, without a window or a display. Run: returns -1.
int AnswerCommandLine(const CommandLine& commandLine);
