# Building the program alone builds its output reader too, which it starts with every run: a
# script that builds the program's target then never ships a program without its reader, or
# with a reader left over from older sources.
# Run as: cmake -DBUILD_DIR=<this build> -DREADER=<the reader's file> -P this file
cmake_minimum_required(VERSION 3.25)

file(REMOVE ${READER})
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target brenvik
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Building the program failed:\n${output}")
endif()
if(NOT EXISTS ${READER})
    message(FATAL_ERROR "Building the program left its output reader unbuilt: ${READER}")
endif()
