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
