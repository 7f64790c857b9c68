# Small helpers shared by the folders' CMakeLists.

# kw_sources(<var> <dir>...): the .cpp files of the folders, sorted.
function(kw_sources var)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
        list(APPEND files ${found})
    endforeach()
    list(SORT files)
    set(${var} ${files} PARENT_SCOPE)
endfunction()

# kw_add_tests(<prefix> LIBS <targets>...): one test program per *_test.cpp of the current
# folder, each gtest case run by ctest in its own process.
function(kw_add_tests prefix)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
    foreach(src IN LISTS tests)
        get_filename_component(name ${src} NAME_WE)
        set(target ${prefix}_${name})
        add_executable(${target} ${src} ${support})
        target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                   ${PROJECT_SOURCE_DIR}/tests/common ${PROJECT_SOURCE_DIR}/device
                                   ${PROJECT_SOURCE_DIR}/ean128 ${PROJECT_SOURCE_DIR}/host)
        target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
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
