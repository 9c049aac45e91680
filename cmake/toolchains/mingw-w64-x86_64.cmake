# Cross build for 64-bit Windows with Debian's mingw-w64; programs run under
# Wine (tools/wine-run.sh, which needs a DISPLAY from tools/with-xorg.sh).
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake ...
#
# The -posix compilers are used explicitly (the default alternative is -win32):
# the win32 thread model of GCC 12 has no std::mutex or std::thread, which
# GoogleTest needs. Their libstdc++ imports libwinpthread-1.dll, so executables
# must link with -static to stay free of mingw DLLs.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

get_filename_component(_mingw_repo_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${_mingw_repo_root}/tools/wine-run.sh;--prefix;${CMAKE_BINARY_DIR}/wineprefix")
unset(_mingw_repo_root)
