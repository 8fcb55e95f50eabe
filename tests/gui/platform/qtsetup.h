// Start-up shared by the Qt-side tests: the window layer with the menu and
// dialog classes registered.
#pragma once

#include "pmwin.h"
#include "qt/dialogclass.h"
#include "qt/menuclass.h"

#include <gtest/gtest.h>

class QtLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        WinInitialize(0);
        RegisterMenuClass();
        RegisterDialogControlClasses();
    }
};

// Delivers the posted messages waiting now (and those they post).
inline void DeliverPosted()
{
    QMSG qmsg;
    while (WinPeekMsg(1, &qmsg, NULLHANDLE, 0, 0, PM_REMOVE))
        WinDispatchMsg(1, &qmsg);
}
