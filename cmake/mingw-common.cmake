# What both mingw-w64 toolchain files share; they set CMAKE_SYSTEM_PROCESSOR,
# CORVANE_MINGW_TRIPLET, CORVANE_DEBIAN_MULTIARCH and CORVANE_WINE_ARCH first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${CORVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVANE_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CORVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's places of what the Windows build takes from Wine, and where our set-up script
# (scripts/install-windows-deps.sh) unpacks yaml-cpp's source.
set(CORVANE_WINE_INCLUDE /usr/include/wine/wine/windows)
set(CORVANE_WINE_LIBRARIES /usr/lib/${CORVANE_DEBIAN_MULTIARCH}/wine/${CORVANE_WINE_ARCH}-windows)
if(DEFINED ENV{CORVANE_WIN_DEPS})
  set(CORVANE_WIN_DEPS $ENV{CORVANE_WIN_DEPS})
else()
  set(CORVANE_WIN_DEPS /opt/corvane-win-deps)
endif()
