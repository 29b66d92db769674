# Installs the browser tests' npm packages into a folder of the build tree,
# from the committed lock file. Skipped when the lock file has not changed
# since the last install. Run with:
#   cmake -DSOURCE_DIR=<tests/ui> -DDEPS_DIR=<build folder> -DNPM=<npm> -P install-node-modules.cmake
foreach(var SOURCE_DIR DEPS_DIR NPM)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY "${DEPS_DIR}")
file(COPY_FILE "${SOURCE_DIR}/package.json" "${DEPS_DIR}/package.json" ONLY_IF_DIFFERENT)
file(COPY_FILE "${SOURCE_DIR}/package-lock.json" "${DEPS_DIR}/package-lock.json" ONLY_IF_DIFFERENT)

file(SHA256 "${DEPS_DIR}/package-lock.json" lock_hash)
set(stamp "${DEPS_DIR}/node_modules/.keyloom-lock-sha256")
if(EXISTS "${stamp}" AND EXISTS "${DEPS_DIR}/node_modules/playwright-core/package.json")
  file(READ "${stamp}" installed_hash)
  if(installed_hash STREQUAL lock_hash)
    message(STATUS "node modules up to date in ${DEPS_DIR}")
    return()
  endif()
endif()

# playwright-core alone never downloads a browser; the variable makes sure of it.
set(ENV{PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD} 1)
execute_process(
  COMMAND "${NPM}" ci --no-audit --no-fund --ignore-scripts
  WORKING_DIRECTORY "${DEPS_DIR}"
  RESULT_VARIABLE npm_result)
if(NOT npm_result EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${DEPS_DIR} (${npm_result})")
endif()
file(WRITE "${stamp}" "${lock_hash}")
