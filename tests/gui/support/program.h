// Runs the real program in the test's process on the offscreen platform:
// start-up as from the command line, commands as the menus send them, and
// modal answers scripted in advance.
#pragma once

#include "pmwin.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Start-up with these arguments after the program name.
    void Start(const std::vector<std::string>& args = {});
    // What a menu or toolbar choice sends; returns WM_COMMAND's result.
    MRESULT Command(USHORT id);
    // Handles pending window-system events and posted messages.
    void Pump();
    // True once the program has been told to quit (WM_QUIT is queued).
    bool QuitPosted();

    std::string Text();
    void SetText(const std::string& bytes); // as typed: the document becomes modified
    std::string Title();
    std::string Status();

    // Files in the test's own directory, which is also the current one.
    std::filesystem::path dir;
    std::filesystem::path Path(const std::string& name) const { return dir / name; }
    void WriteFile(const std::filesystem::path& path, const std::string& bytes);
    std::string ReadFile(const std::filesystem::path& path);
};

std::string RandomBytes(size_t n, unsigned seed);
