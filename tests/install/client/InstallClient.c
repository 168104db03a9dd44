/* A client of the installed library, built by the install test with pkg-config and
 * with CMake: takes a port, reads the version, opens a recording, checks its totals
 * and frees the port again. Arguments: RECORDING TOTAL_FRAMES. */
#include <stdio.h>
#include <stdlib.h>

#include "TavloPlatform.h"
#include "Tavlo_PlaySDK.h"

/* Prints the reason and returns 1, so that main can stop in a single return statement with a
   failing exit code. */
static int Fail(const char *what)
{
    fprintf(stderr, "install client: %s\n", what);
    return 1;
}

int main(int argc, char **argv)
{
    char missing[4096];
    unsigned long totalFrames;
    TAVLO_HWND window;
    int32_t port;

    if (argc != 3)
        return Fail("usage: InstallClient RECORDING TOTAL_FRAMES");
    totalFrames = strtoul(argv[2], NULL, 10);
    /* snprintf returns the length the whole text needs, so a result of 4096 or more means the path
       was cut. The suffix takes eight characters and the ending zero one, which leaves 4087 for
       the recording path. */
    if (snprintf(missing, sizeof missing, "%s.missing", argv[1]) >= (int)sizeof missing)
        return Fail("recording path too long");

    window = TavloPlatform_CreateMemoryWindow(0, 0, 176, 144);
    if (window == 0 || !TavloPlatform_IsWindow(window))
        return Fail("no memory window from the platform library");
    port = Tavlo_MP4Play_GetFreePort();
    if (port < 0)
        return Fail("no free port");
    if (Tavlo_MP4Play_GetSdkVersion() != 16)
        return Fail("version is not 16");
    /* The refused open has to leave the port free as well as return 0, since the same port takes
       the real recording next. */
    if (Tavlo_MP4Play_OpenFile((uint32_t)port, missing) != 0 ||
        !Tavlo_MP4Play_IsFreePort((uint32_t)port))
        return Fail("a missing file opened");
    if (Tavlo_MP4Play_OpenFile((uint32_t)port, argv[1]) != 1)
        return Fail("the recording did not open");
    if (Tavlo_MP4Play_IsFreePort((uint32_t)port))
        return Fail("the port is free with a file open");
    /* strtoul gives 0 for an argument that is not a number, so such an argument fails here unless
       the recording also reports 0 frames. */
    if (Tavlo_MP4Play_GetFileTotalFrames((uint32_t)port) != totalFrames)
        return Fail("wrong total frames");
    if (Tavlo_MP4Play_CloseFile((uint32_t)port) != 1)
        return Fail("the file did not close");
    if (!Tavlo_MP4Play_IsFreePort((uint32_t)port))
        return Fail("the port is not free after closing");
    if (TavloPlatform_DestroyMemoryWindow(window) != 1)
        return Fail("the memory window was not destroyed");
    printf("port %d, version %d, %lu frames: ok\n", (int)port, (int)Tavlo_MP4Play_GetSdkVersion(),
           totalFrames);
    return 0;
}
