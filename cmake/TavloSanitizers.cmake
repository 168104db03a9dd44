# TAVLO_SANITIZE: builds everything with AddressSanitizer + UndefinedBehaviorSanitizer
# ("address") or ThreadSanitizer ("thread"); empty for a plain build. Used by
# scripts/sanitize.sh. Every finding is fatal, so a test that meets one fails.
set(TAVLO_SANITIZE "" CACHE STRING "Sanitizer build: address (ASan+UBSan), thread (TSan) or empty")
set_property(CACHE TAVLO_SANITIZE PROPERTY STRINGS "" address thread)

if(TAVLO_SANITIZE STREQUAL "address")
  set(tavlo_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(TAVLO_SANITIZE STREQUAL "thread")
  set(tavlo_sanitize_flags -fsanitize=thread)
elseif(NOT TAVLO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TAVLO_SANITIZE must be address, thread or empty, not '${TAVLO_SANITIZE}'")
endif()

if(tavlo_sanitize_flags)
  if(TAVLO_FUZZ)
    message(FATAL_ERROR "TAVLO_SANITIZE and TAVLO_FUZZ are separate builds")
  endif()
  add_compile_options(${tavlo_sanitize_flags} -fno-omit-frame-pointer)
  add_link_options(${tavlo_sanitize_flags})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND TAVLO_SANITIZE STREQUAL "address")
    # gcc's flow analysis under ASan reports members of std::function inside
    # std::regex as maybe uninitialised; the plain build keeps the warning.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
