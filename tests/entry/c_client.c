/* A C99 client of the player: includes the public header alone, links the shared
 * library and checks the answers of the exports that take and give plain values
 * and pointers. Argument 1: a path where a snapshot may be written. */

#include "Tavlo_PlaySDK.h"

#include <stdio.h>

static int failures;

static void check(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "wrong: %s\n", what);
        ++failures;
    }
}

static long file_size(const char *path, char magic[2])
{
    FILE *f = fopen(path, "rb");
    long size;
    if (!f)
        return -1;
    if (fread(magic, 1, 2, f) != 2) {
        fclose(f);
        return -1;
    }
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fclose(f);
    return size;
}

int main(int argc, char **argv)
{
    const uint32_t port = 3;
    int32_t bright = 0, contrast = 0, saturation = 0, hue = 0;

    check(Tavlo_MP4Play_GetSdkVersion() == 16, "SDK version");

    /* Port numbers are unsigned: 128 and -1 are both out of range. */
    check(Tavlo_MP4Play_IsFreePort(port) == 1, "a fresh port is free");
    check(Tavlo_MP4Play_IsFreePort(TAVLO_PORT_COUNT) == 0, "port 128 is never free");
    check(Tavlo_MP4Play_GetFreePort() == 0, "port 0 is the first free port");
    check(Tavlo_MP4Play_GetLastError(port) == 0, "last error of a port");
    check(Tavlo_MP4Play_GetLastError(TAVLO_PORT_COUNT) == -1, "last error of port 128");
    check(Tavlo_MP4Play_GetLastError((uint32_t)-1) == -1, "last error of port -1");

    /* Process settings hand back what they were given, negative values too. */
    check(Tavlo_MP4Play_AutoSync(5) == 5, "auto sync returns its flag");
    check(Tavlo_MP4Play_AutoSync(0) == 0, "auto sync off");
    check(Tavlo_MP4Play_SetDecoderMode(-7) == -7, "decoder mode returns its mode");
    check(Tavlo_MP4Play_SetDecoderMode(0) == 0, "decoder mode back to 0");

    /* Values written through the client's pointers. */
    check(Tavlo_MP4Play_GetColor(port, 0, &bright, &contrast, &saturation, &hue) == 1,
          "get colour");
    check(bright == 8 && contrast == 8 && saturation == 8 && hue == 8, "default colour");
    check(Tavlo_MP4Play_SetColor(port, 0, 1, 17, 5, 12) == 1, "set colour");
    check(Tavlo_MP4Play_SetColor(port, 0, 8, 8, 8, 18) == 0, "a hue of 18 is refused");
    check(Tavlo_MP4Play_ChangeBright(port, 0) == 0, "brightness 0 is refused");
    check(Tavlo_MP4Play_ChangeContrast(port, 16) == 1, "contrast 16");
    check(Tavlo_MP4Play_GetColor(port, 0, &bright, &contrast, &saturation, &hue) == 1,
          "get colour again");
    check(bright == 1 && contrast == 16 && saturation == 5 && hue == 12, "colour as set");
    check(Tavlo_MP4Play_GetColor(port, 0, &bright, NULL, &saturation, &hue) == 0,
          "a null pointer is refused");
    check(Tavlo_MP4Play_SetColor(TAVLO_PORT_COUNT, 0, 8, 8, 8, 8) == 0, "colour of port 128");

    /* A 2 x 2 grey picture: rows of 6 pixel bytes padded to 8, 54 + 16 bytes. */
    if (argc > 1) {
        uint8_t y[4] = {128, 128, 128, 128};
        uint8_t v[1] = {128};
        uint8_t u[1] = {128};
        char magic[2] = {0, 0};
        remove(argv[1]);
        check(Tavlo_MP4Play_ConvertToBmpFile(y, 6, 2, 2, v, u, argv[1]) == 1, "snapshot");
        check(file_size(argv[1], magic) == 70, "snapshot file size");
        check(magic[0] == 'B' && magic[1] == 'M', "snapshot file type");
        check(Tavlo_MP4Play_ConvertToBmpFile(y, 6, 2, 0, v, u, argv[1]) == 0,
              "a picture of height 0 is refused");
    } else {
        check(0, "no snapshot path given");
    }

    return failures == 0 ? 0 : 1;
}
