# Where the built and the installed programs look for their libraries:
# each entry of their RUNPATH or RPATH must be $ORIGIN-based or absolute.
# An empty or relative entry is read by the loader against the current
# folder, which another user may be able to write to. Then as that user
# would try it: copies of liborv_api.so and of every other library the
# program needs, planted in the folder it is started from, are not loaded.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DREADELF=... -P searchpath.cmake

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/installed
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE why)
if(failed)
    message(FATAL_ERROR "cmake --install failed: ${why}")
endif()
file(GLOB programs ${BUILD_DIR}/bin/* ${BUILD_DIR}/tests-bin/*/* ${WORK_DIR}/installed/bin/*
     ${WORK_DIR}/installed/lib*/*)

set(planted ${WORK_DIR}/planted)
file(MAKE_DIRECTORY ${planted})
set(checked 0)
foreach(program IN LISTS programs)
    execute_process(COMMAND ${READELF} -d ${program} RESULT_VARIABLE notElf OUTPUT_VARIABLE dynamic ERROR_QUIET)
    if(notElf OR IS_DIRECTORY ${program})
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    string(REGEX MATCHALL "Library (runpath|rpath): \\[[^]\n]*\\]" paths "${dynamic}")
    foreach(path IN LISTS paths)
        string(REGEX REPLACE "^Library [a-z]+: \\[(.*)\\]$" "\\1" path "${path}")
        # Every entry, the empty ones too, between colons.
        string(REPLACE ":" ";" entries "=${path}=")
        foreach(entry IN LISTS entries)
            string(REGEX REPLACE "^=|=$" "" entry "${entry}")
            if(NOT entry MATCHES "^(\\$ORIGIN|\\$\\{ORIGIN\\}|/)")
                message(FATAL_ERROR "${program} looks for libraries in \"${entry}\", that is relative to the "
                                    "folder it is started from: [${path}]")
            endif()
        endforeach()
    endforeach()

    # Plants a copy of each library the program loads, liborv_api.so among
    # them, where it is started, and sees where the loader takes them from.
    execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE loaded ERROR_QUIET)
    string(REGEX MATCHALL "[^\t\n ]+ => /[^\n ]+" found "${loaded}")
    foreach(library IN LISTS found)
        string(REGEX REPLACE " => .*" "" name "${library}")
        string(REGEX REPLACE ".* => " "" from "${library}")
        if(NOT EXISTS ${planted}/${name})
            file(COPY_FILE ${from} ${planted}/${name})
        endif()
    endforeach()
    # One taken from the current folder shows without a path, or with it.
    execute_process(COMMAND ldd ${program} WORKING_DIRECTORY ${planted} OUTPUT_VARIABLE loaded ERROR_QUIET)
    string(REGEX REPLACE "\n$" "" lines "${loaded}")
    string(REPLACE "\n" ";" lines "${lines}")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line MATCHES "^linux-vdso" OR (line MATCHES "^(/| *[^ ]+ => /)" AND NOT line MATCHES "${planted}/"))
            continue()
        endif()
        message(FATAL_ERROR "${program}, started in ${planted}, loads a library planted there: ${line}")
    endforeach()
endforeach()
if(NOT EXISTS ${planted}/liborv_api.so)
    message(FATAL_ERROR "No program loads liborv_api.so, so none was tried with one planted")
endif()
message(STATUS "${checked} programs and libraries look for their libraries only where they were put")
