# Cross-build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which
# std::thread needs). The core's programs are linked statically so that they run under wine
# without any of the compiler's DLLs beside them. Programs that load Qt's DLLs, which use the
# compiler's libstdc++-6.dll, link it shared instead (BRENVIK_MINGW_SHARED_RUNTIME), so that the
# process holds one C++ runtime: the one shipped beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRENVIK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRENVIK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRENVIK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BRENVIK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRENVIK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT BRENVIK_MINGW_SHARED_RUNTIME)
    set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# Test programs, and gtest_discover_tests listing them at build time, run under wine in a
# prefix of the build's own, without a display, without debug chatter and without the
# prompts wine would show for Mono, Gecko or desktop menu entries; so a build started by
# hand behaves like one started by scripts/test-windows. wine-run tries once more a start
# that wine fails before the program runs.
find_program(BRENVIK_WINE NAMES wine wine64)
if(BRENVIK_WINE AND NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    set(BRENVIK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the tests")
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=${BRENVIK_WINEPREFIX} WINEDEBUG=-all
        WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe= ${CMAKE_CURRENT_LIST_DIR}/wine-run
        ${BRENVIK_WINE})
endif()
