// Starting the window layer, the first half of WinInitialize; the second
// half, registering the built-in control classes, lives above this folder
// (init/) because the edit control's class is built on it.
#pragma once

// Makes the application object and the posted-message queue and takes the
// calling thread as the main one. False on a worker thread once the main
// thread has done so: there is nothing more to set up.
bool StartWindowLayer();
