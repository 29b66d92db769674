# Installs a test's npm packages into a folder of the build tree, from the
# committed lock file, with install scripts not run (the tests start what
# they need themselves). Skipped when the lock file has not changed since the
# last install and CHECK_FILE (a path under node_modules) is there. When npm
# fails, a test that can do without the packages passes -DSKIP_FILE=<name>:
# npm's reason is left in <DEPS_DIR>/<name> for the tests to skip with;
# otherwise the install fails. Run with:
#   cmake -DSOURCE_DIR=<folder with package.json> -DDEPS_DIR=<build folder> -DNPM=<npm>
#         -DCHECK_FILE=<package>/package.json [-DSKIP_FILE=npm-failed.txt] -P install-npm-packages.cmake
foreach(var SOURCE_DIR DEPS_DIR NPM CHECK_FILE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY "${DEPS_DIR}")
file(COPY_FILE "${SOURCE_DIR}/package.json" "${DEPS_DIR}/package.json" ONLY_IF_DIFFERENT)
file(COPY_FILE "${SOURCE_DIR}/package-lock.json" "${DEPS_DIR}/package-lock.json" ONLY_IF_DIFFERENT)
if(DEFINED SKIP_FILE)
  file(REMOVE "${DEPS_DIR}/${SKIP_FILE}")
endif()

file(SHA256 "${DEPS_DIR}/package-lock.json" lock_hash)
set(stamp "${DEPS_DIR}/node_modules/.keyloom-lock-sha256")
if(EXISTS "${stamp}" AND EXISTS "${DEPS_DIR}/node_modules/${CHECK_FILE}")
  file(READ "${stamp}" installed_hash)
  if(installed_hash STREQUAL lock_hash)
    message(STATUS "npm packages up to date in ${DEPS_DIR}")
    return()
  endif()
endif()

# playwright-core alone never downloads a browser; the variable makes sure of it.
set(ENV{PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD} 1)
execute_process(
  COMMAND "${NPM}" ci --no-audit --no-fund --ignore-scripts
  WORKING_DIRECTORY "${DEPS_DIR}"
  RESULT_VARIABLE npm_result
  OUTPUT_VARIABLE npm_output
  ERROR_VARIABLE npm_output
  TIMEOUT 900)
if(NOT npm_result EQUAL 0)
  if(NOT DEFINED SKIP_FILE)
    message(FATAL_ERROR "npm ci failed in ${DEPS_DIR} (${npm_result}):\n${npm_output}")
  endif()
  file(WRITE "${DEPS_DIR}/${SKIP_FILE}" "npm ci failed (${npm_result}):\n${npm_output}")
  message(STATUS "npm ci failed (${npm_result}); the tests that need it will skip:\n${npm_output}")
  return()
endif()
file(WRITE "${stamp}" "${lock_hash}")
