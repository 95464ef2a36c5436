# The include check against small source trees: one include per arrow that must pass, and
# each kind of wrong-way include on its own, which must be refused with its file named.
# Run as: cmake -DCHECK=<check_includes.cmake> -DARCHITECTURE=<architecture.json>
#         -DWORK_DIR=<scratch folder> -P this file
cmake_minimum_required(VERSION 3.25)

function(make_tree root)
    file(REMOVE_RECURSE ${root})
    file(WRITE ${root}/base/a.h "#pragma once\n#include <string>\n")
    file(WRITE ${root}/tools/t.h "#pragma once\n#include \"base/a.h\"\n")
    file(WRITE ${root}/process/p.h "#pragma once\n#include \"base/a.h\"\n")
    file(WRITE ${root}/browser/b.h "#pragma once\n#include \"base/a.h\"\n")
    file(WRITE ${root}/browser/order_icu.cpp "#include \"browser/b.h\"\n#include <unicode/unistr.h>\n")
    file(WRITE ${root}/app/w.cpp
         "#include \"tools/t.h\"\n#include \"process/p.h\"\n#include \"browser/b.h\"\n#include <QWidget>\n#include <queue>\n")
endfunction()

function(run_check root result_var output_var)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DARCHITECTURE=${ARCHITECTURE}
                            -P ${CHECK}
                    RESULT_VARIABLE result ERROR_VARIABLE output)
    set(${result_var} ${result} PARENT_SCOPE)
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(root ${WORK_DIR}/include_arrows)
make_tree(${root})
run_check(${root} result output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "A tree that follows the arrows was refused:\n${output}")
endif()

# file to add to | the line | what the refusal must name
set(wrong_ways
    "tools/x.cpp|#include \"browser/b.h\"|tools/x.cpp: \"browser/b.h\""
    "browser/x.cpp|#include \"tools/t.h\"|browser/x.cpp: \"tools/t.h\""
    "tools/x.cpp|#include \"process/p.h\"|tools/x.cpp: \"process/p.h\""
    "process/x.h|#include \"tools/t.h\"|process/x.h: \"tools/t.h\""
    "process/x.cpp|#include \"browser/b.h\"|process/x.cpp: \"browser/b.h\""
    "process/x.cpp|#include <QProcess>|process/x.cpp: <QProcess>"
    "base/x.h|#include \"tools/t.h\"|base/x.h: \"tools/t.h\""
    "base/x.cpp|#include \"app/w.h\"|base/x.cpp: \"app/w.h\""
    "tools/x.h|  #  include \"app/w.h\"|tools/x.h: \"app/w.h\""
    "tools/x.cpp|#include \"t.h\"|tools/x.cpp: \"t.h\""
    "tools/x.cpp|#include <QString>|tools/x.cpp: <QString>"
    "base/x.h|#include <QtCore/qglobal.h>|base/x.h: <QtCore/qglobal.h>"
    "browser/x.cpp|#include <unicode/unistr.h>|browser/x.cpp: <unicode/unistr.h>")
foreach(case IN LISTS wrong_ways)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 file)
    list(GET fields 1 line)
    list(GET fields 2 expected)
    make_tree(${root})
    file(WRITE ${root}/${file} "${line}\n")
    run_check(${root} result output)
    string(FIND "${output}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "Not refused as expected: ${line} in ${file}\n${output}")
    endif()
endforeach()

file(REMOVE_RECURSE ${root})
