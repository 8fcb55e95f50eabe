// Starting the window layer, the first half of WinInitialize; the second
// half, registering the built-in control classes, lives above this folder
// (init/) because the edit control's class is built on it.
#pragma once

enum class LayerStart {
    Started,        // the application object and the queue exist; this is the main thread
    AlreadyStarted, // a worker thread, after the main thread started the layer
    NoDisplay,      // no window system to connect to: nothing was started
};

// Makes the application object and the posted-message queue and takes the
// calling thread as the main one.
LayerStart StartWindowLayer();
