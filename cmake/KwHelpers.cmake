# Small helpers shared by the folders' CMakeLists.

# kw_sources_of(<var> <target>...): the listed source files of the targets, as absolute paths
# (the fuzz targets compile the plug-ins' and stand-ins' own sources again).
function(kw_sources_of var)
    set(files)
    foreach(target IN LISTS ARGN)
        get_target_property(dir ${target} SOURCE_DIR)
        get_target_property(sources ${target} SOURCES)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<") # objects of another target, named there
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
            list(APPEND files ${source})
        endforeach()
    endforeach()
    set(${var} ${files} PARENT_SCOPE)
endfunction()

# kw_add_tests(<prefix> TESTS <x_test.cpp>... [SUPPORT <file.cpp>...] [LIBS <target>...]
#              [INCLUDES <dir>...]):
# one test program <prefix>_<x_test> per listed test file of the current folder, each linked
# with the SUPPORT files and LIBS, each gtest case run by ctest in its own process.  Its
# include path is the folder itself, tests/common, the LIBS' public folders and the INCLUDES
# (the private headers of the code under test).  A
# *_test.cpp of the folder that is not listed is a configure error: it would never run.
function(kw_add_tests prefix)
    cmake_parse_arguments(ARG "" "" "TESTS;SUPPORT;LIBS;INCLUDES" ${ARGN})
    file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(file IN LISTS present)
        if(NOT file IN_LIST ARG_TESTS)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is not listed in the "
                                "TESTS of kw_add_tests in this folder's CMakeLists.txt")
        endif()
    endforeach()
    foreach(src IN LISTS ARG_TESTS)
        get_filename_component(name ${src} NAME_WE)
        set(target ${prefix}_${name})
        add_executable(${target} ${src} ${ARG_SUPPORT})
        target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                   ${PROJECT_SOURCE_DIR}/tests/common ${ARG_INCLUDES})
        target_link_libraries(${target} PRIVATE ${ARG_LIBS} kw::version GTest::gmock
                              GTest::gtest_main)
        target_compile_definitions(${target} PRIVATE
            KW_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KW_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                              ${CMAKE_BINARY_DIR}/bin/tests)
        gtest_discover_tests(${target}
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
            DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT 300 LABELS ${prefix})
    endforeach()
endfunction()

# kw_link_host_libraries(<target> [PUBLIC] [LIBS <target>...]): links the host's libraries
# (by default the imaging library, the base library and the sensor driver) into <target> so
# that they stay loaded even where <target> calls none of them: the plug-ins resolve them from
# the process when they are loaded.  PUBLIC passes them on to whatever links <target>.
function(kw_link_host_libraries target)
    cmake_parse_arguments(ARG "PUBLIC" "" "LIBS" ${ARGN})
    if(NOT ARG_LIBS)
        set(ARG_LIBS kw::ipl kw::base kw::zqs)
    endif()
    set(scope PRIVATE)
    if(ARG_PUBLIC)
        set(scope PUBLIC)
    endif()
    target_link_libraries(${target} ${scope} -Wl,--no-as-needed ${ARG_LIBS} -Wl,--as-needed)
endfunction()
