// The program's entry, on whichever platform it is linked with.
#include "app/voggle.h"
#include "vcl/system.h"

int main(int argc, char** argv) { return vcl::RunProgram(argc, argv, voggle); }
