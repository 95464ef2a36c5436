# The window without ICU cannot link its file name order, so configuring it must stop at
# once with a message that says why, not fail later while linking.
# Run as: cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator> -P this file
cmake_minimum_required(VERSION 3.25)

set(build ${WORK_DIR}/icu_refusal)
file(REMOVE_RECURSE ${build})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
                        -DBRENVIK_BUILD_GUI=ON -DBRENVIK_WITH_ICU=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${build})
if(result EQUAL 0)
    message(FATAL_ERROR "The window was configured without ICU:\n${output}")
endif()
if(NOT output MATCHES "The window needs ICU")
    message(FATAL_ERROR "Configuring the window without ICU failed for another reason:\n${output}")
endif()
