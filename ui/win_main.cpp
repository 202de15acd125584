// The entry that the C run-time's start-up calls.

#include "front_end.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    return runApplication(instance, previous, commandLine, showCommand);
}
