// Scripted answers for modal windows, for running the program headless under
// test: once enabled, no modal window is shown; each takes the next answer
// queued for its kind and is recorded. An unexpected modal (no answer queued)
// is recorded as such and answered as cancelled.
#pragma once

#include "pmfont.h"
#include "pmtypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pmscript {

void Enable();
bool Enabled();

// WinAlarm calls so far (silent while scripted).
void NoteAlarm();
int Alarms();

struct ShownMessageBox {
    HWND parent;
    HWND owner;
    std::string text;
    std::string title;
    ULONG style;
    ULONG answer;
};
void AnswerMessageBox(ULONG mbid);
const std::vector<ShownMessageBox>& MessageBoxes();
void ClearMessageBoxes();

// File dialogs: a path answers DID_OK with that path, nullopt cancels.
struct ShownFileDialog {
    HWND owner;
    ULONG flags;
    std::string suggested;
    std::optional<std::string> answer;
};
void AnswerFileDialog(std::optional<std::string> path);
const std::vector<ShownFileDialog>& FileDialogs();

// Font dialogs: a choice answers DID_OK with that font (a face this system
// lacks becomes the face the system matches for it), nullopt cancels.
// asOpened is OK without a change: the font the dialog holds once opened
// from its record (the real dialog's, in whole points); the rest is unused.
struct FontChoice {
    std::string family;
    double points = 0;
    bool bold = false;
    bool italic = false;
    bool asOpened = false;
};
struct ShownFontDialog {
    HWND owner;
    std::string title;
    std::string preview;
    std::string family; // the face in the family-name buffer
    FATTRS attrs;       // the attributes it started from
    FIXED fxPointSize;
    ULONG fl;
    std::optional<FontChoice> answer;
};
void AnswerFontDialog(std::optional<FontChoice> choice);
const std::vector<ShownFontDialog>& FontDialogs();

// Dialogs from templates: the action runs once the dialog is built and
// initialised, with the dialog's handle; it dismisses the dialog itself.
void AnswerDialog(std::function<void(HWND hwndDlg)> action);

// What each modal kind takes from its queue; implementations of the modals call these.
std::optional<ULONG> TakeMessageBoxAnswer(const ShownMessageBox& shown);
std::optional<std::optional<std::string>> TakeFileDialogAnswer(const ShownFileDialog& shown);
std::optional<std::function<void(HWND)>> TakeDialogAnswer();
std::optional<std::optional<FontChoice>> TakeFontDialogAnswer(const ShownFontDialog& shown);

// Modals that found no answer queued, described for a test's failure message.
const std::vector<std::string>& Unexpected();

} // namespace pmscript
