// Placeholder until direct manipulation is in: nothing is taken.
#include "dragbridge.h"

bool DeliverDragOver(HWND, QDropEvent*) { return false; }
void DeliverDrop(HWND, QDropEvent*) {}
