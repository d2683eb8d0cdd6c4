// The program's string table; shared by the C++ code and the Windows resource script.
#pragma once

#define IDS_POSITION_KEY 1
#define POSITION_KEY_TEXT "SOFTWARE\\Kelvadrin\\Voggle"
