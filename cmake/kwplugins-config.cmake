# The CMake package kwplugins: the camera's three plug-ins and the headers a host includes.
#   kwplugins::headers       the include folder
#   kwplugins::kw_device     libkw_device.so, the camera device
#   kwplugins::bk1d_ean128   libbk1d_ean128.so, the EAN-128 decoder
#   kwplugins::kw_dummy      libkw_dummy.so, the sample plug-in
# The plug-ins call the host's imaging library, base library and sensor driver, which they
# resolve from the host process; on the camera the framework supplies them.  On a PC the
# component simulator (find_package(kwplugins CONFIG REQUIRED COMPONENTS simulator)) holds
# our stand-ins for them:
#   kwplugins::simulator     all three, kept in the process of whatever links it
#   kwplugins::kw_ipl, kwplugins::kw_base, kwplugins::zqs   each alone; their control
#                            headers (ipl_sim.h, zqs_sim.h: scene, sensor size, failures)
# A host loads the plug-ins by path ($<TARGET_FILE:kwplugins::kw_device>) or links them, and
# links kwplugins::simulator (or the host's own libraries) beside them.
include(${CMAKE_CURRENT_LIST_DIR}/kwplugins-targets.cmake)

set(kwplugins_simulator_FOUND FALSE)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/kwplugins-simulator-targets.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/kwplugins-simulator-targets.cmake)
    set(kwplugins_simulator_FOUND TRUE)
endif()
foreach(component IN LISTS kwplugins_FIND_COMPONENTS)
    if(NOT component STREQUAL "simulator")
        set(kwplugins_${component}_FOUND FALSE)
    endif()
    if(kwplugins_FIND_REQUIRED_${component} AND NOT kwplugins_${component}_FOUND)
        set(kwplugins_FOUND FALSE)
        set(kwplugins_NOT_FOUND_MESSAGE "kwplugins has no component ${component} here (the "
                                        "component simulator is installed with the PC build)")
    endif()
endforeach()
