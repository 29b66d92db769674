# Every library the build uses is looked up here, once, before any folder's
# CMakeLists.txt is read: the imported targets made at the top are seen by
# every folder, whichever order the folders come in.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)

# libsodium: the signature check, the bridge's random token and compare.
pkg_check_modules(KEYLOOM_SODIUM REQUIRED IMPORTED_TARGET libsodium)
# keyloom-cli carries the signature check for `update verify`, so every one
# of its starts paid for binding the shared libsodium's symbols, a fifth of a
# short command's instructions. Its static archive, where installed, costs
# nothing until used; every target links the same copy through this target.
find_library(KEYLOOM_SODIUM_ARCHIVE NAMES libsodium.a HINTS ${KEYLOOM_SODIUM_LIBRARY_DIRS})
if(KEYLOOM_SODIUM_ARCHIVE)
  set_target_properties(PkgConfig::KEYLOOM_SODIUM PROPERTIES
    INTERFACE_LINK_LIBRARIES "${KEYLOOM_SODIUM_ARCHIVE}" INTERFACE_LINK_OPTIONS "")
endif()
# The update's archives and the HTTP client.
pkg_check_modules(KEYLOOM_LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(CURL 7.85 REQUIRED)
# The system's proxy setting on Linux (Windows asks WinHTTP, a system DLL).
if(NOT WIN32)
  pkg_check_modules(KEYLOOM_LIBPROXY REQUIRED IMPORTED_TARGET libproxy-1.0)
endif()

# Brotli for the shell's embedded page (every configuration); GIO for the
# Linux opener; GTK 3 and WebKitGTK for the desktop window.
pkg_check_modules(KEYLOOM_BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
if(NOT WIN32)
  pkg_check_modules(KEYLOOM_GIO REQUIRED IMPORTED_TARGET gio-2.0>=2.66)
endif()
if(KEYLOOM_BUILD_GUI AND NOT WIN32)
  pkg_check_modules(KEYLOOM_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(KEYLOOM_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1>=2.40)
endif()

if(KEYLOOM_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # The Linux main-loop tests drive GLib's main context themselves.
  if(KEYLOOM_BUILD_GUI AND NOT WIN32)
    pkg_check_modules(KEYLOOM_TEST_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
  endif()
endif()

# The benchmarks' floors and observer (optional: without them the benchmark
# is not built) and Google Benchmark.
if(KEYLOOM_BUILD_GUI AND NOT WIN32 AND (KEYLOOM_BUILD_BENCHMARKS OR KEYLOOM_BUILD_TESTS))
  pkg_check_modules(KEYLOOM_BARE_WEBVIEW IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  pkg_check_modules(KEYLOOM_X_OBSERVER IMPORTED_TARGET x11 xdamage)
endif()
if(KEYLOOM_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
