// The control classes dialogs are built from (static text, entry field, push
// button and check box, container) and the conversion of dialog units to pixels.
#pragma once

#include "../pmtypes.h"

#include <QRect>

// Registers WC_ENTRYFIELD, WC_BUTTON and WC_CONTAINER; called once by WinInitialize.
void RegisterDialogControlClasses();
// WC_CONTAINER alone (a part of the above).
void RegisterContainerClass();
// Registers WC_STATIC; called once by WinInitialize.
void RegisterStaticClass();

// A rectangle in dialog units (origin lower left of a parent dialogHeight
// pixels high) in Qt's pixels: a horizontal unit is a quarter of the system
// font's average character width, a vertical unit an eighth of its height.
QRect DialogUnitsToQt(LONG x, LONG y, LONG cx, LONG cy, int dialogHeight);
// The dialog's size in pixels for a size in dialog units.
QSize DialogUnitsToSize(LONG cx, LONG cy);
