# Installs the real OpenCode from npm into a folder of the build tree, from
# the committed lock file, for the tests of what OpenCode will use. Install
# scripts are not run; the tests start the binary themselves. When npm cannot
# be reached nothing is installed and those tests skip with the reason, which
# is left in <DEPS_DIR>/npm-failed.txt. Run with:
#   cmake -DSOURCE_DIR=<tests/cli/opencode> -DDEPS_DIR=<build folder> -DNPM=<npm> -P install-opencode.cmake
foreach(var SOURCE_DIR DEPS_DIR NPM)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY "${DEPS_DIR}")
file(COPY_FILE "${SOURCE_DIR}/package.json" "${DEPS_DIR}/package.json" ONLY_IF_DIFFERENT)
file(COPY_FILE "${SOURCE_DIR}/package-lock.json" "${DEPS_DIR}/package-lock.json" ONLY_IF_DIFFERENT)
file(REMOVE "${DEPS_DIR}/npm-failed.txt")

file(SHA256 "${DEPS_DIR}/package-lock.json" lock_hash)
set(stamp "${DEPS_DIR}/node_modules/.keyloom-lock-sha256")
if(EXISTS "${stamp}")
  file(READ "${stamp}" installed_hash)
  if(installed_hash STREQUAL lock_hash)
    message(STATUS "OpenCode up to date in ${DEPS_DIR}")
    return()
  endif()
endif()

execute_process(
  COMMAND "${NPM}" ci --no-audit --no-fund --ignore-scripts
  WORKING_DIRECTORY "${DEPS_DIR}"
  RESULT_VARIABLE npm_result
  OUTPUT_VARIABLE npm_output
  ERROR_VARIABLE npm_output
  TIMEOUT 900)
if(NOT npm_result EQUAL 0)
  file(WRITE "${DEPS_DIR}/npm-failed.txt" "npm ci failed (${npm_result}):\n${npm_output}")
  message(STATUS "npm ci failed (${npm_result}); the OpenCode tests will skip:\n${npm_output}")
  return()
endif()
file(WRITE "${stamp}" "${lock_hash}")
