# SPDX-License-Identifier: GPL-3.0-or-later
# Most of a translation unit's compile time goes into parsing Qt's headers
# again. Clang can load them precompiled instead, which halves the build, but a
# precompiled header is only accepted by a compilation with the same
# optimisation, position independence and Qt modules. So targets are sorted by
# those into kinds; each kind gets one precompiled header, built by a holder
# target of its own, that all targets of that kind reuse.
#
# GCC (the Windows build) and the include-proof targets of Layers.cmake go
# without, so a missing #include still shows there.
option(QTM830_PCH "Precompile Qt's headers (Clang only)" ON)

# Qt modules whose headers go into the precompiled header when a target links
# them, and the header that includes a module whole.
set(qtm830_pch_modules Core Gui Widgets SerialPort Test)

# Sets `out` to the Qt modules of qtm830_pch_modules that `target` links,
# directly or through other targets, in no particular order.
function(qtm830_qt_modules target out)
  set(seen "")
  set(todo ${target})
  set(found "")
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    foreach(module IN LISTS qtm830_pch_modules)
      if(t STREQUAL "Qt6::${module}")
        list(APPEND found ${module})
      endif()
    endforeach()
    get_target_property(imported ${t} IMPORTED)
    get_target_property(type ${t} TYPE)
    set(properties INTERFACE_LINK_LIBRARIES)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND properties LINK_LIBRARIES)
    endif()
    foreach(property IN LISTS properties)
      get_target_property(links ${t} ${property})
      if(links)
        foreach(link IN LISTS links)
          # $<LINK_ONLY:X> and the like: only the target inside matters here.
          string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
          list(APPEND todo ${link})
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qtm830_all_targets folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subfolders)
    qtm830_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every C++ target that uses Qt the precompiled header of its kind. Call
# once, after all targets are defined.
function(qtm830_precompile_qt)
  if(NOT QTM830_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  qtm830_all_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY)$")
      continue()
    endif()
    qtm830_qt_modules(${target} modules)
    if(NOT "Core" IN_LIST modules)
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    set(unoptimised OFF)
    if(options AND "-O0" IN_LIST options)
      set(unoptimised ON)
    endif()
    set(shape library)
    if(type STREQUAL "EXECUTABLE")
      # The programs themselves are a few small files each: a header of their
      # own would cost more than it saves. The tests are many and large.
      if(NOT unoptimised)
        continue()
      endif()
      set(shape program)
    endif()
    # Fewer kinds, fewer headers to build: the serial port's headers are small.
    list(APPEND modules SerialPort)
    list(REMOVE_DUPLICATES modules)
    list(SORT modules COMPARE STRING)
    list(JOIN modules _ kind)
    set(holder qtm830_pch_${shape}_${kind})
    if(unoptimised)
      string(APPEND holder _O0)
    endif()
    if(NOT TARGET ${holder})
      qtm830_pch_holder(${holder} ${shape} ${unoptimised} "${modules}")
    endif()
    target_precompile_headers(${target} REUSE_FROM ${holder})
  endforeach()
endfunction()

function(qtm830_pch_holder holder shape unoptimised modules)
  set(source ${PROJECT_BINARY_DIR}/pch/${holder}.cpp)
  if(shape STREQUAL "program")
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    add_executable(${holder} EXCLUDE_FROM_ALL ${source})
  else()
    file(CONFIGURE OUTPUT ${source} CONTENT "void qtm830_pch_holder() {}\n")
    add_library(${holder} STATIC EXCLUDE_FROM_ALL ${source})
  endif()
  set_target_properties(${holder} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
                                             UNITY_BUILD OFF)
  set(headers "")
  foreach(module IN LISTS modules)
    if(module STREQUAL "Test")
      # Qt's test library defines each test's own build and source folder on
      # its command line, and a precompiled header whose definition differs is
      # refused: take the library's headers without those definitions.
      target_include_directories(${holder} PRIVATE
        $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
      target_compile_definitions(${holder} PRIVATE QT_TESTLIB_LIB)
    else()
      target_link_libraries(${holder} PRIVATE Qt6::${module})
    endif()
    list(APPEND headers <Qt${module}/Qt${module}>)
  endforeach()
  if(unoptimised)
    target_compile_options(${holder} PRIVATE -O0)
  endif()
  target_precompile_headers(${holder} PRIVATE ${headers})
endfunction()
