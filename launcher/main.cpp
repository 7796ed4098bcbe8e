#include <windows.h>

#include "launch_sequence.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { RunLauncher(); }
