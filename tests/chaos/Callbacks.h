#pragma once
// The callbacks the chaos client registers on its hostile ports. Each checks what the
// library hands it (port, user value, the planes and sizes, reading every byte it was
// told it may read) and, as the port's behaviour says, calls other exports of its own
// port from inside the callback.

#include <cstdint>

#include "Tavlo_PlaySDK.h"

namespace tavlo::chaos {

// What a port's callbacks do besides their checks (bits, set at random during the run).
enum Behaviour : uint32_t {
    kQueries = 1,   // ask the port where it stands
    kStopOwn = 2,   // Stop on the port's own thread: must be refused at once
    kControl = 4,   // pause, zoom, colours, callbacks changed from inside
    kSnapshot = 8,  // save the picture now and then
};
void SetBehaviour(uint32_t port, uint32_t behaviour);

// The user value registered for a port's callbacks, and its check.
TAVLO_USER UserFor(uint32_t port);

void TAVLO_CALL OnDecoded(int32_t port, uint8_t* buf, int32_t size, FrameInfo* info,
                          uint8_t* u, uint8_t* v);
void TAVLO_CALL OnDecodedEx(int32_t port, uint8_t* buf, int32_t size, FrameInfo* info,
                            uintptr_t reserved);
void TAVLO_CALL OnDisplay(int32_t port, uint8_t* y, int32_t size, int32_t width, int32_t height,
                          int32_t type, uint8_t* v, uint8_t* u);
void TAVLO_CALL OnDraw(int32_t port, TAVLO_HDC dc, TAVLO_USER user);
void TAVLO_CALL OnDrawEx(int32_t port, TAVLO_HDC dc, int32_t width, int32_t height,
                         TAVLO_USER user);
void TAVLO_CALL OnFileRef(int32_t port, TAVLO_USER user);
void TAVLO_CALL OnSourceBuf(int32_t port, uint32_t bytes, TAVLO_USER user, uintptr_t reserved);
void TAVLO_CALL OnFastBackEnd(int32_t port);

} // namespace tavlo::chaos
