// Whether the main thread is inside WinYieldDuringWork: its paints show work
// still in progress.
#pragma once

bool InWorkYield();
