// Registers every built-in control class with the window layer.
#include "platform_init.h"

void RegisterBuiltInClasses()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterStaticClass();
    InstallBenchHooks();
}
