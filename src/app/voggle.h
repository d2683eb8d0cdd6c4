// The program's entry, on whichever platform runs it.
#pragma once
#include "platform/platform.h"

// Runs the program to its end and gives the exit code.
int voggle(platform::Platform& platform);
