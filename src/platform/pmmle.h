// The multi-line edit control (class WC_MLE): its messages, notifications
// and records. Every byte of the text is one character; positions (IPT) are
// byte offsets; the text holds at most MLE_TEXTLIMIT bytes.
#pragma once

#include "pmtypes.h"

inline constexpr IPT MLE_TEXTLIMIT = 0x7FFFFFFF;

// Styles.
inline constexpr ULONG MLS_WORDWRAP = 0x00000001;
inline constexpr ULONG MLS_BORDER = 0x00000002;
inline constexpr ULONG MLS_VSCROLL = 0x00000004;
inline constexpr ULONG MLS_HSCROLL = 0x00000008;
inline constexpr ULONG MLS_READONLY = 0x00000010;

// Messages. Unless stated, mp1 and mp2 are 0 and the result is 0.
inline constexpr ULONG MLM_BASE = 0x01B0;
// Result: the text length in bytes.
inline constexpr ULONG MLM_QUERYTEXTLENGTH = MLM_BASE + 0;
// mp1 IPT start, mp2 count: deletes the span; the cursor moves to start.
inline constexpr ULONG MLM_DELETE = MLM_BASE + 1;
// mp1 buffer, mp2 size: the buffer later imports read from and exports write to.
inline constexpr ULONG MLM_SETIMPORTEXPORT = MLM_BASE + 2;
// mp1 PIPT, mp2 count: inserts count bytes of the import buffer at *ipt
// (-1: at the cursor) and moves *ipt behind them. Result: bytes inserted.
// Bytes beyond the text limit are refused with MLN_OVERFLOW.
inline constexpr ULONG MLM_IMPORT = MLM_BASE + 3;
// mp1 count: a buffer of count bytes inside the control's own storage, where
// the next import's bytes can be read in place: set as the import buffer,
// filled, and imported from at once, they go into the text without a copy.
// It holds until the text next changes. Result: the buffer, or NULL when the
// control has none to lend (then import from a buffer of your own).
inline constexpr ULONG MLM_QUERYIMPORTROOM = MLM_BASE + 35;
// mp1 PIPT, mp2 PULONG count: copies up to *count bytes from *ipt into the
// export buffer, advances *ipt and sets *count to what is left of the request.
// Result: bytes copied, 0 at the end of the text.
inline constexpr ULONG MLM_EXPORT = MLM_BASE + 4;
// mp1 zero-terminated text: replaces the selection.
inline constexpr ULONG MLM_INSERT = MLM_BASE + 5;
// mp1 MLFSEARCH_* flags, mp2 MLE_SEARCHDATA*: see the record. Result: TRUE when found.
inline constexpr ULONG MLM_SEARCH = MLM_BASE + 6;
// mp1 MLFQS_*: result the requested end of the selection.
inline constexpr ULONG MLM_QUERYSEL = MLM_BASE + 7;
// mp1 anchor, mp2 cursor: selects the span between them.
inline constexpr ULONG MLM_SETSEL = MLM_BASE + 8;
// mp1 offset (-1: cursor): result the 0-based line holding it.
inline constexpr ULONG MLM_LINEFROMCHAR = MLM_BASE + 9;
// mp1 line (-1: the cursor's): result the offset of its first character.
inline constexpr ULONG MLM_CHARFROMLINE = MLM_BASE + 10;
// mp1 offset: scrolls so that its line is the first shown.
inline constexpr ULONG MLM_SETFIRSTCHAR = MLM_BASE + 11;
inline constexpr ULONG MLM_QUERYFIRSTCHAR = MLM_BASE + 12;
// mp1 BOOL: word wrap on or off.
inline constexpr ULONG MLM_SETWRAP = MLM_BASE + 13;
inline constexpr ULONG MLM_QUERYWRAP = MLM_BASE + 14;
// mp1 FATTRS*: the current font is written to / applied from the record.
inline constexpr ULONG MLM_QUERYFONT = MLM_BASE + 15;
inline constexpr ULONG MLM_SETFONT = MLM_BASE + 16;
inline constexpr ULONG MLM_UNDO = MLM_BASE + 17;
inline constexpr ULONG MLM_CUT = MLM_BASE + 18;
inline constexpr ULONG MLM_COPY = MLM_BASE + 19;
inline constexpr ULONG MLM_PASTE = MLM_BASE + 20;
inline constexpr ULONG MLM_CLEAR = MLM_BASE + 21;
inline constexpr ULONG MLM_QUERYLINECOUNT = MLM_BASE + 22;
inline constexpr ULONG MLM_REDO = MLM_BASE + 23;
// mp1 count (0: no limit below MLE_TEXTLIMIT). Result: TRUE.
inline constexpr ULONG MLM_SETTEXTLIMIT = MLM_BASE + 24;
inline constexpr ULONG MLM_QUERYTEXTLIMIT = MLM_BASE + 25;
inline constexpr ULONG MLM_QUERYCHANGED = MLM_BASE + 26;
inline constexpr ULONG MLM_SETCHANGED = MLM_BASE + 27;
inline constexpr ULONG MLM_SELECTALL = MLM_BASE + 28;
// Starts a fresh undo history: nothing done so far can be undone or redone,
// so a new document never brings back the text of the one before.
inline constexpr ULONG MLM_RESETUNDO = MLM_BASE + 29;
// mp1 BOOL: read-only on or off. A read-only control refuses the user's
// changes: typing and editing keys, and MLM_CUT, MLM_PASTE, MLM_CLEAR,
// MLM_UNDO and MLM_REDO (result FALSE); the program's own requests (insert,
// delete, import, search and replace, window text) still change the text.
// Result: the previous state.
inline constexpr ULONG MLM_SETREADONLY = MLM_BASE + 30;
inline constexpr ULONG MLM_QUERYREADONLY = MLM_BASE + 31;
// The changes between MLM_BEGINUNDOGROUP and the matching MLM_ENDUNDOGROUP
// are one undo step; pairs nest. An end without a begin does nothing.
inline constexpr ULONG MLM_BEGINUNDOGROUP = MLM_BASE + 32;
inline constexpr ULONG MLM_ENDUNDOGROUP = MLM_BASE + 33;
// mp1 one of MLM_UNDO, MLM_REDO, MLM_CUT, MLM_COPY, MLM_PASTE, MLM_CLEAR,
// MLM_SELECTALL. Result: TRUE when that request would act now (an edit the
// control allows, with a selection, a step to undo or text to paste).
inline constexpr ULONG MLM_QUERYENABLED = MLM_BASE + 34;
// How the bytes are read as characters: a single-byte code page (each byte
// one character; a byte the page leaves undefined, NUL and the no-break
// space are shown as a marker of their value) or UTF-8 (a valid sequence
// is one character, any other byte is shown as a marker of itself).
// Typing, the clipboard, the cursor and the column follow it; the bytes,
// offsets, messages, undo and the changed flag do not change.
// mp1 a code page number of codepages.h (MLE_CP_UTF8, MLE_CP_850, 1252, ...;
// an unknown one changes nothing), or 0: the text decides (UTF-8 when it is
// valid or mostly UTF-8, else the page a detector names). Result: the code
// page in force. A new control, and one whose whole text is set as its
// window text, decides by its text.
inline constexpr ULONG MLM_SETCODEPAGE = MLM_BASE + 40;
// Result: the code page number in force.
inline constexpr ULONG MLM_QUERYCODEPAGE = MLM_BASE + 41;
// mp1 IPT start, mp2 IPT end: result the number of characters between
// them (bytes in a single-byte page; in UTF-8 code points, an invalid byte one).
inline constexpr ULONG MLM_QUERYCHARCOUNT = MLM_BASE + 42;
// As MLM_QUERYCHARCOUNT, but counting at most a slice: the number of
// characters, or -1 when more than a slice (256 KiB past the points
// counted before) is left. Each call counts on from where the last
// one stopped, so that calls one after another finish the count.
inline constexpr ULONG MLM_QUERYCHARCOUNTSLICE = MLM_BASE + 44;
// mp1 characters as UTF-8, zero-terminated, mp2 PSZ buffer of
// MLE_CONVERTSIZE bytes: the same characters in the control's encoding,
// zero-terminated, a character the encoding lacks as "?". Result: TRUE
// when the encoding has every character, FALSE when one went in as "?".
inline constexpr ULONG MLM_FROMUTF8 = MLM_BASE + 43;
inline constexpr ULONG MLE_CONVERTSIZE = 256;
// Sets the text aside with its undo history, selection, scroll position,
// changed state and code page: the control then holds an empty text, as a
// new one does. Nothing is copied, whatever the size of the text. The owner
// hears MLN_CHANGE. What was set aside is forgotten at the next change of
// the text (it could only come back over that change) and by a second
// MLM_SETTEXTASIDE.
inline constexpr ULONG MLM_SETTEXTASIDE = MLM_BASE + 50;
// mp1 TRUE: the text set aside comes back as it was, in place of the text
// the control holds (the owner hears MLN_CHANGE); FALSE: it is forgotten.
// Result: TRUE when a text came back.
inline constexpr ULONG MLM_RESTORETEXTASIDE = MLM_BASE + 51;

// mp1 HJOURNAL (pmjournal.h), or 0: every change of the text from now on,
// undo and redo included, is recorded in that journal (0: in none). The
// journal starts with the first change; the control does not own it.
inline constexpr ULONG MLM_SETJOURNAL = MLM_BASE + 60;
// mp1 const JOURNALCONTENTS*: applies its records to the text in order, as
// requests of the program (no undo step of its own is kept for them).
// Result: TRUE; FALSE when a record did not fit the text, which then holds
// the records before it.
inline constexpr ULONG MLM_REPLAYJOURNAL = MLM_BASE + 61;

inline constexpr ULONG MLE_CP_850 = 850;
inline constexpr ULONG MLE_CP_UTF8 = 1208;

// MLM_QUERYSEL.
inline constexpr ULONG MLFQS_MINMAXSEL = 0;
inline constexpr ULONG MLFQS_MINSEL = 1;
inline constexpr ULONG MLFQS_MAXSEL = 2;
inline constexpr ULONG MLFQS_ANCHORSEL = 3;
inline constexpr ULONG MLFQS_CURSORSEL = 4;

// MLM_SEARCH flags.
inline constexpr ULONG MLFSEARCH_CASESENSITIVE = 0x00000001;
inline constexpr ULONG MLFSEARCH_SELECTMATCH = 0x00000002;
inline constexpr ULONG MLFSEARCH_CHANGEALL = 0x00000004;

// Notifications to the owner: WM_CONTROL, mp1 = (id, code).
inline constexpr USHORT MLN_OVERFLOW = 1; // mp2: bytes that did not fit
inline constexpr USHORT MLN_CHANGE = 7;
// The user switched overwrite mode (Insert); mp2: TRUE while typing overwrites.
inline constexpr USHORT MLN_OVERWRITE = 16;
// Typed or pasted characters that the encoding lacks went in as "?"; told
// once after each choice of encoding.
inline constexpr USHORT MLN_CHARSLACKING = 17;

// MLM_SEARCH looks for pchFind in [iptStart, iptStop) (iptStop -1: the end),
// folding a-z/A-Z unless MLFSEARCH_CASESENSITIVE. With MLFSEARCH_SELECTMATCH
// the first match is selected, the cursor at its end, iptStart set to it and
// cchFound to its length. With MLFSEARCH_CHANGEALL every match in the range
// is replaced by pchReplace. No wrap to the start.
struct MLE_SEARCHDATA {
    USHORT cb;
    PCH pchFind;
    PCH pchReplace;
    SHORT cchFind;
    SHORT cchReplace;
    IPT iptStart;
    IPT iptStop;
    USHORT cchFound;
};
using PMLE_SEARCHDATA = MLE_SEARCHDATA*;
