// The hand-off by which other threads have work done on the main thread:
// one call at a time, the caller waiting for it. Only the platform's Qt side
// includes this.
#pragma once

#include <type_traits>
#include <utility>

namespace handoff {

// Remembers the calling thread as the main one (WinInitialize calls this).
void SetMainThread();
// True on the main thread, and before any main thread is known.
bool IsMainThread();

// Runs call(context) on the main thread while the calling thread waits, and
// returns true; false when the main thread no longer serves (the program is
// ending), in which case nothing ran. Calls from several threads are served
// one after the other. Not for the main thread itself.
bool RunOnMain(void (*call)(void*), void* context);

// The main thread stops serving for good: a caller waiting now and every
// later one returns false at once, so no thread waits on a program that is
// ending.
void Close();

} // namespace handoff

// Runs f on the main thread and returns its result: at once on the main
// thread, through the hand-off from any other. A value-initialised result
// when the main thread no longer serves.
template <class F>
auto OnMainThread(F&& f) -> decltype(f())
{
    using R = decltype(f());
    if (handoff::IsMainThread())
        return f();
    if constexpr (std::is_void_v<R>) {
        handoff::RunOnMain([](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); }, &f);
    } else {
        struct Call {
            std::remove_reference_t<F>* f;
            R result{};
        } call{&f};
        handoff::RunOnMain([](void* p) {
            auto* c = static_cast<Call*>(p);
            c->result = (*c->f)();
        }, &call);
        return call.result;
    }
}
