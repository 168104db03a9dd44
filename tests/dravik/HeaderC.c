/* The HD enhancement interface compiles as plain C. */
#include "HDReadyApi.h"

EnhanceResult hdready_header_c_check(EngineHandle h, const unsigned char* y,
                                     unsigned char* out)
{
    return MIVO_HDReady_Yuv420(h, y, y, y, 2, 2, 2, 1, out);
}
