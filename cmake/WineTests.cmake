# Tests of the Windows cross-build run under Wine: CTest starts each test
# program through a wrapper that uses a Wine prefix of this build folder.
find_program(KEYLOOM_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KEYLOOM_WINE NAMES wine64 wine)
find_program(KEYLOOM_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KEYLOOM_WINESERVER NAMES wineserver)
if(NOT KEYLOOM_WINE OR NOT KEYLOOM_WINESERVER)
  message(WARNING "wine64 not found: the Windows tests cannot run here (scripts/install-deps.sh installs it)")
  return()
endif()

set(KEYLOOM_WINEPREFIX ${PROJECT_BINARY_DIR}/wine/prefix)
set(KEYLOOM_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${KEYLOOM_WINE_RUN}
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
               WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KEYLOOM_WINE_RUN})
# List the tests when CTest runs, not at build time: the build needs no Wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
