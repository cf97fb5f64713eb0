# marvis_library(NAME SOURCES... [DEPS libs...] [PRIVATE libs...])
#
# One static library of the program's own code, the twin of marvis_test. DEPS names the layers
# below it that its headers or code use (linked PUBLIC, so their include paths come along);
# PRIVATE names third-party libraries used only inside its sources. Every library sees the
# source root, so includes read "layer/file.h"; scripts/check-layers keeps those includes
# pointing down.
function(marvis_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE})
  marvis_warnings(${name})
endfunction()

# marvis_hosts_qt_module(TARGET)
#
# A program that may load the Qt desktop module. The module leaves the platform layer's
# interface and shared records unresolved; the program exports its own copy (all of it, so that
# nothing the module needs was left out of the link) and the module binds to it on loading.
function(marvis_hosts_qt_module target)
  if(NOT MARVIS_QT)
    return()
  endif()
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  target_link_options(${target} PRIVATE
    "LINKER:--whole-archive" $<TARGET_FILE:marvis_platform_api>
    $<TARGET_FILE:marvis_platform_common> "LINKER:--no-whole-archive")
  add_dependencies(${target} marvis_qt_module)
endfunction()
