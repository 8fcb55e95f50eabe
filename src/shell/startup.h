// The program's life in three steps, so that tests can act between them.
#pragma once

// Builds the main window, applies the stored settings and loads the file
// that the command line names, if any (see cmdline.h). False, with nothing
// built, when there is no display to show a window on.
bool StartUp(int argc, char** argv);
// Runs the message loop until WM_QUIT.
void RunMessageLoop();
// Tears the window down; while a file search still runs, ends the process
// at once with status 0 instead.
void ShutDown();
