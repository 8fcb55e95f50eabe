// WinInitialize: starts the window layer and registers every built-in
// control class with it. It sits above both qt/ and mle/view/, so neither
// needs to know the other's classes.
#include "init/benchhooks.h"
#include "mle/view/mleclass.h"
#include "qt/dialogclass.h"
#include "qt/layerstart.h"
#include "qt/menuclass.h"

#include "pmwin.h"

namespace {

void RegisterBuiltInClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterStaticClass();
    RegisterMleClass();
    RegisterMenuClass();
    RegisterDialogControlClasses();
    InstallBenchHooks();
}

} // namespace

// 0 when there is no display to open windows on.
HAB WinInitialize(ULONG)
{
    switch (StartWindowLayer()) {
    case LayerStart::Started:
        RegisterBuiltInClasses();
        return 1;
    case LayerStart::AlreadyStarted:
        return 1;
    case LayerStart::NoDisplay:
        break;
    }
    return 0;
}
