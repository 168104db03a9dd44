/* Results, handles and calling convention shared by the picture-enhancement
 * libraries. Plain C so that the C interfaces of all of them can include it. */
#ifndef MIVO_ENHANCE_RESULT_H
#define MIVO_ENHANCE_RESULT_H

/* The result of every function of the enhancement libraries. */
typedef int EnhanceResult;

/* A handle issued by a library's Start: 0 to 127; callers keep -1 for none. */
typedef int EngineHandle;

enum {
    ENH_OK = 0,
    ENH_ERR_SYSTEM = 1,      /* a mutex call failed */
    ENH_ERR_NOT_INIT = 2,    /* library not initialised */
    ENH_ERR_ALREADY = 3,     /* already initialised, created or started */
    ENH_ERR_NOT_READY = 4,   /* handle not in use, no engine, engine not started */
    ENH_ERR_PARAM = 5,       /* bad argument */
    ENH_ERR_HANDLE = 6,      /* handle outside 0 to 127 */
    ENH_ERR_NO_MEMORY = 7,   /* an allocation failed */
    ENH_ERR_NO_HANDLE = 8,   /* no free handle */
    ENH_ERR_SAME_BUFFER = 10, /* source and work buffer are the same */
    ENH_BUFFERING = 12       /* frame taken, no output yet (internal) */
};

/* The libraries' standard calling convention; nothing on this platform. */
#define MIVO_CALL

#endif
