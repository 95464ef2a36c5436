# Windows looks for a program's DLLs beside it, and Qt for its platform and style plugins in
# folders beside the program. So every program of the Windows build with the window goes into
# one folder, bin/, which holds the DLLs and plugins the program and its tests load, laid out as
# in the zip: they run under wine without a PATH of their own, as they will on Windows.
# bin/windows-runtime.txt lists what of it the zip ships: the program, the output reader it
# hands its tools' output to when it quits, and what they load.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
find_package(ICU REQUIRED COMPONENTS uc)

function(brenvik_imported_dll target out)
    get_target_property(location ${target} IMPORTED_LOCATION_RELEASE)
    if(NOT location)
        get_target_property(location ${target} IMPORTED_LOCATION)
    endif()
    set(${out} ${location} PARENT_SCOPE)
endfunction()

function(brenvik_compiler_dll name out)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE location OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${location}" OR NOT EXISTS "${location}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${name} is")
    endif()
    set(${out} ${location} PARENT_SCOPE)
endfunction()

# Each entry: the file, then the folder under bin/ it goes to.
set(BRENVIK_WINDOWS_SHIPPED)
foreach(target IN ITEMS Qt6::Core Qt6::Gui Qt6::Widgets)
    brenvik_imported_dll(${target} dll)
    list(APPEND BRENVIK_WINDOWS_SHIPPED ${dll} .)
endforeach()
brenvik_imported_dll(Qt6::QWindowsIntegrationPlugin dll)
list(APPEND BRENVIK_WINDOWS_SHIPPED ${dll} platforms)
get_filename_component(BRENVIK_ICU_PREFIX ${ICU_INCLUDE_DIR} DIRECTORY)
foreach(library IN ITEMS uc dt)
    file(GLOB dll ${BRENVIK_ICU_PREFIX}/bin/icu${library}[0-9]*.dll)
    list(APPEND BRENVIK_WINDOWS_SHIPPED ${dll} .)
endforeach()
foreach(name IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    brenvik_compiler_dll(${name} dll)
    list(APPEND BRENVIK_WINDOWS_SHIPPED ${dll} .)
endforeach()

# The window tests' own: Qt Test and the platform plugin that draws without a screen.
brenvik_imported_dll(Qt6::Test test_dll)
brenvik_imported_dll(Qt6::QOffscreenIntegrationPlugin offscreen_dll)
set(BRENVIK_WINDOWS_TEST_ONLY ${test_dll} . ${offscreen_dll} platforms)

set(manifest "./brenvik.exe\n./brenvik-output-reader.exe\n")
foreach(list_name IN ITEMS BRENVIK_WINDOWS_SHIPPED BRENVIK_WINDOWS_TEST_ONLY)
    set(entries ${${list_name}})
    while(entries)
        list(POP_FRONT entries file folder)
        if(NOT EXISTS "${file}")
            message(FATAL_ERROR "A DLL the Windows build needs is missing: ${file}")
        endif()
        file(COPY ${file} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${folder})
        if(list_name STREQUAL "BRENVIK_WINDOWS_SHIPPED")
            get_filename_component(name ${file} NAME)
            string(APPEND manifest "${folder}/${name}\n")
        endif()
    endwhile()
endforeach()
file(WRITE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/windows-runtime.txt "${manifest}")
