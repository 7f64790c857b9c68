# Installs the build into a staging folder, builds the example hosts of examples/ against the
# package found there (with the build's compilers) and runs each (under the emulator when
# cross-built): each must print what it did and exit 0.  BUILDER cmake builds all three with
# find_package(kwplugins); BUILDER make builds the linked ones with examples/Makefile and
# pkg-config.
#   cmake -DBUILDER=cmake|make -DBUILD=... -DSOURCE=... -DWORK=... -DVERSION=...
#         [-DGENERATOR=...] [-DTOOLCHAIN=...] [-DEMULATOR=...] [-DFLAGS=...]
#         [-DMAKE=... -DPKG_CONFIG=... -DC_COMPILER=... -DCXX_COMPILER=...] -P example_host.cmake
cmake_minimum_required(VERSION 3.25)

# run(<what> <variable>): runs the command that the list <variable> holds (an argument of it
# may hold an escaped list) in the folder WORK/run.
function(run what command)
    execute_process(COMMAND ${${command}} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE out WORKING_DIRECTORY ${WORK}/run)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} failed (${result}):\n${out}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

# run_host(<name> <line>...): runs the host WORK/build/<name> with a settings file of its own
# and checks that it printed every <line>.
function(run_host name)
    set(host ${EMULATOR} ${WORK}/build/${name} ${WORK}/run/${name}.ddc)
    run("the example host ${name}" host)
    message("${name}:\n${output}")
    foreach(line IN LISTS ARGN)
        string(FIND "${output}" "${line}" at)
        if(at LESS 0)
            message(FATAL_ERROR "the example host ${name} did not print \"${line}\"")
        endif()
    endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/run ${WORK}/build)
set(stage ${WORK}/stage)
set(install ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage})
run("the staged install" install)

if(BUILDER STREQUAL "make")
    set(build ${MAKE} -C ${SOURCE}/examples O=${WORK}/build PKG_CONFIG=${PKG_CONFIG}
        CC=${C_COMPILER} CXX=${CXX_COMPILER} "CFLAGS=${FLAGS}" "CXXFLAGS=${FLAGS}"
        "LDFLAGS=${FLAGS}")
    # Only the staged package: pkg-config looks nowhere else.
    set(ENV{PKG_CONFIG_LIBDIR} ${stage}/lib/pkgconfig)
    unset(ENV{PKG_CONFIG_PATH})
    run("building the example hosts with make" build)
else()
    set(configure ${CMAKE_COMMAND} -S ${SOURCE}/examples -B ${WORK}/build -G ${GENERATOR}
        -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_CXX_FLAGS=${FLAGS}"
        "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
    if(TOOLCHAIN)
        # A cross build finds packages only below its root path and the staging prefix; the
        # hosts run from the staged install here, so that is their install prefix too (their
        # run path names the install prefix, not the staging folder).
        list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_STAGING_PREFIX=${stage}
             -DCMAKE_INSTALL_PREFIX=${stage})
    else()
        list(APPEND configure -DCMAKE_PREFIX_PATH=${stage})
    endif()
    run("configuring the example hosts" configure)
    file(STRINGS ${WORK}/build/CMakeCache.txt found REGEX "^kwplugins_DIR:")
    if(NOT found STREQUAL "kwplugins_DIR:PATH=${stage}/lib/cmake/kwplugins")
        message(FATAL_ERROR "the example hosts found another package: ${found}")
    endif()
    set(build ${CMAKE_COMMAND} --build ${WORK}/build)
    run("building the example hosts" build)
    run_host(scan_line_host "libkw_device     ${VERSION}" "libbk1d_ean128   ${VERSION}"
             "libkw_dummy      ${VERSION}" "scan line        010950110153000310AB-123")
endif()
run_host(linked_host "libkw_device     ${VERSION}" "libkw_dummy      ${VERSION}"
         "capability 999   thrown -602" "grab             pixel 77"
         "libbk1d_ean128   ${VERSION}" "scan line        010950110153000310AB-123"
         "linked host done")
run_host(c_host "libkw_device     ${VERSION}"
         "capability 999   thrown -602: Capability not supported"
         "capability 144   asked 2000000, stored 1000000" "grab             640 x 480"
         "c host done")
