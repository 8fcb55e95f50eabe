// The editor's entry point.
#include "shell.h"

int main(int argc, char** argv)
{
    return QuorvaneMain(argc, argv);
}
