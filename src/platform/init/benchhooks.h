// Benchmark and screenshot hooks, switched on by the environment.
#pragma once

void InstallBenchHooks();
