# SPDX-License-Identifier: GPL-3.0-or-later
# Each folder of the tool is a layer with a library target of its own. A layer
# sees its own headers and those of the layers it links, nothing else: its
# include path is a folder of the build tree that holds a link to its source
# folder only, and linking another layer adds that layer's folder. So
#   #include "ui/frmMain.h"
# in protocol/ fails to compile, since protocol links no ui.
function(qtm830_layer target folder)
  set(view ${PROJECT_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${view})
  get_filename_component(parent ${folder} DIRECTORY)
  if(parent)
    file(MAKE_DIRECTORY ${view}/${parent})
  endif()
  if(NOT EXISTS ${view}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${view}>)
endfunction()

# A test that compiles `source` against `target` and passes only when the
# compilation fails because `header` is not found: the proof that the layer
# cannot include what is above it. A proof that fails for any other reason, a
# typo or a layer that does not build, fails its test (cmake/ForbiddenInclude.cmake).
function(qtm830_forbidden_include name target source header)
  # A header that exists nowhere would be missing from every layer.
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
    get_target_property(qt_folders Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
    find_file(qtm830_header_${name} ${header} PATHS ${qt_folders} NO_DEFAULT_PATH)
    if(NOT qtm830_header_${name})
      message(FATAL_ERROR "${name}: ${header} is neither in the source tree nor Qt's, "
                          "so its absence from ${target} proves nothing")
    endif()
  endif()
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${name} PRIVATE ${target})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DTARGET=${name}
                   -DHEADER=${header} -P ${PROJECT_SOURCE_DIR}/cmake/ForbiddenInclude.cmake)
  # One build at a time in a build folder: Ninja keeps one log and one
  # dependency file for the whole folder.
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 RESOURCE_LOCK build-folder)
endfunction()
