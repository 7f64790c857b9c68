# Installs the build into a staging folder, builds the example host of examples/ against the
# package found there (with the build's toolchain) and runs it: it must load the three
# plug-ins, print their versions and read its scan line.
#   cmake -DBUILD=... -DSOURCE=... -DWORK=... -DGENERATOR=... [-DTOOLCHAIN=...] [-DEMULATOR=...]
#         [-DFLAGS=...] -DVERSION=... -DHOST_LIBRARIES=... -P example_host.cmake
cmake_minimum_required(VERSION 3.25)

# run(<what> <variable>): runs the command that the list <variable> holds (an argument of it
# may hold an escaped list).
function(run what command)
    execute_process(COMMAND ${${command}} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${out}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(stage ${WORK}/stage)
set(install ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage})
run("the staged install" install)

string(REPLACE ";" "\\;" host_libraries "${HOST_LIBRARIES}") # one argument
set(configure ${CMAKE_COMMAND} -S ${SOURCE}/examples -B ${WORK}/build -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release "-DKW_HOST_LIBRARIES=${host_libraries}"
    "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
if(TOOLCHAIN)
    # A cross build finds packages only below its root path and the staging prefix.
    list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_STAGING_PREFIX=${stage})
else()
    list(APPEND configure -DCMAKE_PREFIX_PATH=${stage})
endif()
run("configuring the example host" configure)
file(STRINGS ${WORK}/build/CMakeCache.txt found REGEX "^kwplugins_DIR:")
if(NOT found STREQUAL "kwplugins_DIR:PATH=${stage}/lib/cmake/kwplugins")
    message(FATAL_ERROR "the example host found another package: ${found}")
endif()
set(build ${CMAKE_COMMAND} --build ${WORK}/build)
run("building the example host" build)
set(host ${EMULATOR} ${WORK}/build/scan_line_host)
run("the example host" host)
message("${output}")
foreach(line "libkw_device     ${VERSION}" "libbk1d_ean128   ${VERSION}"
             "libkw_dummy      ${VERSION}" "scan line        010950110153000310AB-123")
    string(FIND "${output}" "${line}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the example host did not print \"${line}\"")
    endif()
endforeach()
