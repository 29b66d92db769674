# Warnings, sanitizers and source encoding in one INTERFACE target that every
# project target links, so the rules live in one place.
option(KEYLOOM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KEYLOOM_WERROR "Treat warnings as errors" OFF)
option(KEYLOOM_FUZZ "Build the libFuzzer targets in fuzz/ (clang; a configuration of its own)" OFF)
option(KEYLOOM_TSAN "Build with ThreadSanitizer (a configuration of its own, scripts/tsan.sh)" OFF)
if(KEYLOOM_TSAN AND (KEYLOOM_SANITIZE OR KEYLOOM_FUZZ))
  message(FATAL_ERROR "KEYLOOM_TSAN does not mix with KEYLOOM_SANITIZE or KEYLOOM_FUZZ")
endif()

add_library(keyloom_compile_options INTERFACE)
target_compile_features(keyloom_compile_options INTERFACE cxx_std_20)

if(MSVC)
  target_compile_options(keyloom_compile_options INTERFACE /W4 /utf-8 /permissive-)
  if(KEYLOOM_WERROR)
    target_compile_options(keyloom_compile_options INTERFACE /WX)
  endif()
else()
  target_compile_options(keyloom_compile_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wformat=2
    -finput-charset=UTF-8 -fexec-charset=UTF-8)
  if(KEYLOOM_WERROR)
    target_compile_options(keyloom_compile_options INTERFACE -Werror)
  endif()
  # The hardening Debian builds its own packages with; the sanitizers bring
  # their own checks and do not mix with fortified functions.
  if(NOT WIN32 AND NOT KEYLOOM_SANITIZE AND NOT KEYLOOM_TSAN)
    target_compile_options(keyloom_compile_options INTERFACE
      -fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    target_link_options(keyloom_compile_options INTERFACE -Wl,-z,relro -Wl,-z,now)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports overlapping copies inside std::string's operator+ at -O3
    # that cannot happen (GCC bug 105329).
    target_compile_options(keyloom_compile_options INTERFACE -Wno-restrict)
    # At -O3 (Release and the Windows build) it also sees null pointers,
    # out-of-bounds subscripts and uninitialised strings inside the inlined
    # code of nlohmann::json, std::tuple and std::string that cannot occur;
    # they stay warnings instead of errors.
    target_compile_options(keyloom_compile_options INTERFACE
      -Wno-error=null-dereference -Wno-error=array-bounds -Wno-error=maybe-uninitialized)
  endif()
  if(KEYLOOM_FUZZ)
    # Coverage for libFuzzer in every project source; fuzz/ links the driver.
    target_compile_options(keyloom_compile_options INTERFACE
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
    target_link_options(keyloom_compile_options INTERFACE -fsanitize=address,undefined)
  elseif(KEYLOOM_SANITIZE)
    # No vptr checks: WebKit's JavaScriptCore is built without RTTI and binds to
    # the program's instrumented copies of libstdc++ inline code, which then
    # reports its own objects as having an invalid vptr.
    target_compile_options(keyloom_compile_options INTERFACE
      -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(keyloom_compile_options INTERFACE -fsanitize=address,undefined -fno-sanitize=vptr)
  elseif(KEYLOOM_TSAN)
    target_compile_options(keyloom_compile_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(keyloom_compile_options INTERFACE -fsanitize=thread)
  endif()
endif()
