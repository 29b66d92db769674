# Cross-build for 64-bit Windows with Debian's MinGW-w64 (posix threads, so
# that std::thread and std::mutex work), linked statically: the programs need
# only the DLLs every Windows has.
#   KEYLOOM_WINDOWS_DEPS  prefix of the cross-built libraries (scripts/windows-deps.sh)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT KEYLOOM_WINDOWS_DEPS AND DEFINED ENV{KEYLOOM_WINDOWS_DEPS})
  set(KEYLOOM_WINDOWS_DEPS "$ENV{KEYLOOM_WINDOWS_DEPS}")
endif()
# Try-compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KEYLOOM_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} ${KEYLOOM_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: otherwise find_library picks import libraries such as
# libz.dll.a, and the program would then need zlib1.dll beside it.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# pkg-config with the cross prefix only and the static flags of each library.
set(PKG_CONFIG_EXECUTABLE ${CMAKE_CURRENT_LIST_DIR}/mingw-pkg-config CACHE FILEPATH "")
set(ENV{KEYLOOM_WINDOWS_DEPS} "${KEYLOOM_WINDOWS_DEPS}")
