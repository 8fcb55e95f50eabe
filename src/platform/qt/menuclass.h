// The menu window class (WC_MENU): menu bars and toolbars loaded from menu
// templates with WinLoadMenu.
#pragma once

// Registers WC_MENU with the window layer; called once by WinInitialize.
void RegisterMenuClass();
