// Waits until it is ended, at most a minute. Tests copy it under the game's
// file name so that the process list shows that name.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    ::Sleep(60000);
    return 0;
}
