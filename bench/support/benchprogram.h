// The program as the benchmarks drive it: started in this process with its
// settings in a folder of their own and every modal answer scripted, then
// commands run and timed as a user runs them.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace benchprogram {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0);

// The median wall time of running a shell command runs times; -1 when it fails.
double TimeCommand(const std::string& command, int runs);

// Starts the program without a file; its settings live in configDir.
void Start(const std::filesystem::path& configDir);

// Handles every message and event that is waiting.
void HandleEvents();

// The bytes in the edit control.
std::string EditorText();

// Empties the editor, then loads path as File > Open would; returns the seconds.
double TimeLoad(const std::filesystem::path& path);

// Replace All of find by replacement from the top of the text, through the
// Replace dialog with its answers scripted; returns the seconds until done.
double TimeReplaceAll(const std::string& find, const std::string& replacement);

// The HTML clean-up from its command until the text is shown again.
double TimeCleanup();

} // namespace benchprogram
