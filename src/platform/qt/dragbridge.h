// Qt drag-and-drop events of a window become DM_DRAGOVER and DM_DROP
// messages to its procedure.
#pragma once

#include "../pmtypes.h"

class QDragMoveEvent;
class QDropEvent;

// Asks the window whether it takes the drag; true when it answered DOR_DROP.
bool DeliverDragOver(HWND hwnd, QDropEvent* event);
// Hands the drop to the window's procedure.
void DeliverDrop(HWND hwnd, QDropEvent* event);
