# Cross-compiling for Windows (x86_64) with Debian's mingw-w64 (posix threads).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CORVANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CORVANE_DEBIAN_MULTIARCH x86_64-linux-gnu)
set(CORVANE_WINE_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
