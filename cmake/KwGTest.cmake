# GoogleTest: the system package natively; built from Debian's googletest sources for a
# cross build, so that the tests run on the target ABI under the emulator.
include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
    set(KW_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
    if(NOT EXISTS ${KW_GTEST_SOURCE}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest sources not found in ${KW_GTEST_SOURCE} (apt-get install googletest)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # GoogleTest's own build names its libraries GTest::gtest, GTest::gtest_main and
    # GTest::gmock, as find_package(GTest) does natively.
    add_subdirectory(${KW_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()
