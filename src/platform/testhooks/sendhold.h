// Test support: holds the messages other threads send to the main thread, so
// that a test of "while a worker runs" can keep the worker running for as
// long as it needs instead of racing it.
#pragma once

// While held, a send from a thread other than the main one waits before it
// reaches the main thread; releasing lets it go on. Ending the main queue
// (WinDestroyMsgQueue) releases held senders as it releases waiting ones:
// their sends return 0 without running.
void HoldSendsFromWorkers(bool hold);
// How many senders wait in the hold now.
int HeldSends();
// True while a send from another thread waits for the main thread to run it.
bool SendWaiting();
