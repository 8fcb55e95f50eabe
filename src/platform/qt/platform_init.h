// Registration of the built-in window classes, done once by WinInitialize.
#pragma once

void RegisterBuiltInClasses();
void RegisterStaticClass();
// Benchmark and screenshot hooks switched on by the environment.
void InstallBenchHooks();
