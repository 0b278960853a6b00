# Cross-compiling for Windows (i686) with Debian's mingw-w64 (posix threads).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CORVANE_MINGW_TRIPLET i686-w64-mingw32)
set(CORVANE_DEBIAN_MULTIARCH i386-linux-gnu)
set(CORVANE_WINE_ARCH i386)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
