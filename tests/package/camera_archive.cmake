# Makes the camera archive with cpack -G TGZ and checks it: exactly one archive, holding the
# three plug-ins under usr/lib and the listed headers under usr/include and nothing else,
# each plug-in an ELF file of the target's class and byte order.
#   cmake -DCPACK=... -DBUILD=... -DWORK=... -DHEADERS=... -DELF_CLASS=1|2 -DELF_DATA=1|2
#         -P camera_archive.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CPACK} -G TGZ --config ${BUILD}/CPackConfig.cmake -B ${WORK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed (${result}):\n${out}")
endif()
file(GLOB archives ${WORK}/*.tar.gz)
list(LENGTH archives count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} archives: ${archives}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archives} OUTPUT_VARIABLE listing
                RESULT_VARIABLE result)
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "(^$|/$)") # folders
list(SORT entries)
set(plugins kw_device bk1d_ean128 kw_dummy)
set(expected)
foreach(plugin IN LISTS plugins)
    list(APPEND expected usr/lib/lib${plugin}.so)
endforeach()
foreach(header IN LISTS HEADERS)
    list(APPEND expected usr/include/${header})
endforeach()
list(SORT expected)
if(NOT entries STREQUAL expected)
    string(REPLACE ";" "\n  " entries "${entries}")
    string(REPLACE ";" "\n  " expected "${expected}")
    message(FATAL_ERROR "the archive holds\n  ${entries}\nand should hold\n  ${expected}")
endif()

file(MAKE_DIRECTORY ${WORK}/root)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archives} WORKING_DIRECTORY ${WORK}/root)
foreach(plugin IN LISTS plugins)
    set(file ${WORK}/root/usr/lib/lib${plugin}.so)
    file(READ ${file} ident LIMIT 6 HEX) # magic, class, data
    string(SUBSTRING "${ident}" 0 8 magic)
    string(SUBSTRING "${ident}" 8 2 class)
    string(SUBSTRING "${ident}" 10 2 data)
    if(NOT magic STREQUAL "7f454c46" OR NOT class STREQUAL "0${ELF_CLASS}"
       OR NOT data STREQUAL "0${ELF_DATA}")
        message(FATAL_ERROR "lib${plugin}.so: ELF ident ${ident}, expected class ${ELF_CLASS} "
                            "and data ${ELF_DATA}")
    endif()
endforeach()
message("${archives}: the three plug-ins (ELF class ${ELF_CLASS}, data ${ELF_DATA}) and "
        "the headers")
