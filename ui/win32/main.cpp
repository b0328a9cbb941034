// Kestrova.exe: the Win32 front end over the portable core.
#include "ui/win32/front_end.h"

#include "app/platform.h"
#include "app/program.h"
#include "latency/socket_api.h"
#include "lock/profile_store.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    kestrova::win32::FrontEnd ui(instance);
    auto os = kestrova::MakePlatform();
    auto files = kestrova::MakeProfileStore();
    auto sockets = kestrova::MakeSocketApi();
    kestrova::Program program(ui, *os, *files, *sockets);
    return kestrova::RunProgram(program);
}
