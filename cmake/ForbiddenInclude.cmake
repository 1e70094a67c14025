# SPDX-License-Identifier: GPL-3.0-or-later
# The test of one layer proof (qtm830_forbidden_include in Layers.cmake), run as
#   cmake -DBUILD=<build folder> -DTARGET=<proof target> -DHEADER=<header> -P ForbiddenInclude.cmake
# It builds the proof and passes only when the build fails on HEADER alone, not
# found. A proof that fails for another reason (a typo, a layer that does not
# build) proves nothing about the layer, so that fails the test as well.
foreach(var BUILD TARGET HEADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ForbiddenInclude.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)

string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" header "${HEADER}")
# GCC: "fatal error: ui/frmMain.h: No such file or directory"
# Clang: "fatal error: 'ui/frmMain.h' file not found"
set(expected "fatal error: ('${header}' file not found|${header}: No such file or directory)")

string(REPLACE "\n" ";" lines "${output}")
set(missing OFF)
set(others "")
foreach(line IN LISTS lines)
  if(line MATCHES "${expected}")
    set(missing ON)
  elseif(line MATCHES "(^|[: ])(fatal )?error:")
    string(APPEND others "  ${line}\n")
  endif()
endforeach()

if(result EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled: its layer sees ${HEADER}.\n${output}")
elseif(NOT missing OR others)
  message(FATAL_ERROR
    "${TARGET} failed to build, but not only because ${HEADER} is out of its layer's sight.\n"
    "Other errors:\n${others}\nThe whole output:\n${output}")
endif()
message(STATUS "${TARGET}: ${HEADER} not found, as its layer must not see it")
