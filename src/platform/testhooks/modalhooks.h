// Where the modal windows and the alarm hand over to a test's script
// (pmscript.h) instead of showing anything: null in the program; the tests'
// hook library sets it once a script is enabled.
#pragma once

#include "pmscript.h"

struct ModalScriptHooks {
    void (*noteAlarm)();
    std::optional<ULONG> (*messageBox)(const pmscript::ShownMessageBox& shown);
    std::optional<std::optional<std::string>> (*fileDialog)(const pmscript::ShownFileDialog& shown);
    std::optional<std::function<void(HWND)>> (*dialog)();
    std::optional<std::optional<pmscript::FontChoice>> (*fontDialog)(const pmscript::ShownFontDialog& shown);
};

// Defined with the message box (qt/msgbox.cpp); set on the main thread only.
extern const ModalScriptHooks* modalScript;
