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
# compilation fails: the proof that the layer cannot include what is above it.
function(qtm830_forbidden_include name target source)
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${name} PRIVATE ${target})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${name})
  # One build at a time in a build folder: Ninja keeps one log and one
  # dependency file for the whole folder.
  set_tests_properties(${name} PROPERTIES WILL_FAIL TRUE TIMEOUT 120 RESOURCE_LOCK build-folder)
endfunction()
