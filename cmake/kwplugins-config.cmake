# The CMake package kwplugins: the camera's three plug-ins and the headers a host includes.
#   kwplugins::headers       the include folder
#   kwplugins::kw_device     libkw_device.so, the camera device
#   kwplugins::bk1d_ean128   libbk1d_ean128.so, the EAN-128 decoder
#   kwplugins::kw_dummy      libkw_dummy.so, the sample plug-in
# A host loads the plug-ins by path ($<TARGET_FILE:kwplugins::kw_device>) or, for tests, links
# them; either way its process supplies the imaging library, the base library and the sensor
# driver that the plug-ins call.
include(${CMAKE_CURRENT_LIST_DIR}/kwplugins-targets.cmake)
