# Cross-compiling the Qt-free layers for 64-bit Windows with mingw-w64 (POSIX threads), with a
# static runtime so the programs run on a bare Windows (or Wine) without extra DLLs.
# ORVAN_CROSS_PREFIX names the prefix that scripts/windows-deps.sh prepares.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVAN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVAN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVAN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVAN_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ORVAN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Unicode Win32 API throughout; no min/max macros.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
