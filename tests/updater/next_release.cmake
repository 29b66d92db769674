# Builds the next release's installer: the same sources configured again with
# a newer version, for the update round trip. Run with cmake -P and
#   -DSOURCE= -DBINARY= -DVERSION= -DJOBS= -DARGS=<cache settings separated by |>
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja
          -DKEYLOOM_VERSION_OVERRIDE=${VERSION} -DKEYLOOM_BUILD_TESTS=OFF
          -DKEYLOOM_BUILD_BENCHMARKS=OFF ${ARGS}
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring the next release failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target installer -j ${JOBS}
                RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the next release failed")
endif()
