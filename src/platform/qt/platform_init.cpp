// Registers every built-in control class with the window layer.
#include "platform_init.h"

#include "dialogclass.h"
#include "menuclass.h"
#include "mle/view/mleclass.h"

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
