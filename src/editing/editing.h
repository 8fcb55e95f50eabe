// Editing services: find and replace, font selection, and the HTML clean-up
// of the text in the editor.
#pragma once

#include "pmfont.h"
#include "pmmle.h"
#include "pmwin.h"

// ---- Find and replace -------------------------------------------------------------

inline constexpr ULONG IDD_FIND = 700;
inline constexpr ULONG IDD_REPLACE = 800;
inline constexpr ULONG ID_FINDTARGET = 701;
inline constexpr ULONG ID_REPLACETARGET = 801;
inline constexpr ULONG ID_REPLACEMENT = 802;
inline constexpr ULONG ID_REPLACE = 803;
inline constexpr ULONG ID_REPLACEALL = 804;

// Target and replacement for the whole run; the dialogs' fields take 50
// characters of them.
extern CHAR szFindText[60];
extern CHAR szReplaceText[60];
// The main thread's search request, filled afresh before each request.
extern MLE_SEARCHDATA searchData;
// What a search request's cb says: the record's size as the control knows it.
inline constexpr USHORT kSearchDataSize = 28;
// 1 while the Replace dialog shows for the first time in a command.
extern ULONG fReplaceFirstShow;

MRESULT FindDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ReplaceDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The commands IDM_FIND, IDM_FINDAGAIN and IDM_REPLACE. Searches go forward
// from the cursor to the end of the text, ignoring the case of a-z.
void FindCommand();
void FindAgainCommand();
void ReplaceCommand();

// ---- Font ------------------------------------------------------------------------------

// The point size accepted last in this run; 0 until then.
extern FIXED fxLastPointSize;

// Lets the user choose the edit control's font; an accepted font is applied
// and stored under "font".
void SelectFont(HWND hwndMLE);
// Sets the cell size (lMaxBaselineExt, lAveCharWidth) of an outline font of
// point size fx from the screen's font resolution.
void FontSizeFromRes(FIXED fx, FATTRS* pfat);
// The arithmetic of FontSizeFromRes: fx / 72 in 16.16 inches (truncated),
// times the resolution, shifted right by 16, low 16 bits.
LONG PixelsFromPoints(FIXED fx, LONG pixelsPerInch);

// ---- HTML clean-up ------------------------------------------------------------------

// The command IDM_HTMLCLEAN: starts HtmlCleanThread on the text in the
// editor, or says "MLE Thread still running!".
void HtmlCleanCommand();
// Serves the running clean-up until it has ended, for a save that must not
// write a half-cleaned text: the main window takes no input meanwhile and its
// status line says what it waits for. True at once when no clean-up runs;
// false when it cannot wait (it waits already, or the program is told to quit).
bool WaitForHtmlCleanUp();
// The clean-up itself, on a thread of its own, on the edit control given as
// its argument; reaches the control only through sent messages.
void HtmlCleanThread(PVOID edit);
// The clean-up's three passes over the text of the edit control hwndEdit,
// all as requests sent from the calling thread, without slices or a thread:
// the program does not use it; it is the yardstick against which
// bench/editing measures the clean-up.
void CleanHtmlText(HWND hwndEdit);
// A slice of the last pass, run on the main thread: removes up to 2,048
// spans of the edit control HWNDFROMMP(mp1) from the search point
// LONGFROMMP(mp2) on, and returns the next search point + 1, or 0 when the
// pass has ended. The clean-up's thread has its object window run it
// (htmlclean.cpp); bench/editing times it.
MRESULT HtmlCleanSlice(MPARAM mp1, MPARAM mp2);
