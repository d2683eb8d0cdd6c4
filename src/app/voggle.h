// The program's entry, on whichever platform runs it.
#pragma once
#include "vcl/system.h"

// Runs the program to its end and gives the exit code.
int voggle(vcl::TPlatform& platform);
