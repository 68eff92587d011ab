# Layered libraries. Each library sees only the headers of the libraries it
# links: its folders are staged (as links) under <build>/layers/<target>/, and
# that is its only include root. An include of a layer it may not use then
# fails to compile, not just to link.

# velimo_stage_headers(<target> <folder>...): <folder> (relative to the source
# root, e.g. engine/core) becomes visible to <target> and to what links it.
function(velimo_stage_headers target)
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# velimo_platform_sources(<list variable>): the platform's side of each file.
# X.web.cpp beside X.cpp is the browser's X.cpp: it replaces X.cpp in the
# browser build (EMSCRIPTEN) and is left out everywhere else.
function(velimo_platform_sources var)
  set(out)
  foreach(src ${${var}})
    if(src MATCHES "\\.web\\.cpp$")
      continue()
    endif()
    string(REGEX REPLACE "\\.cpp$" ".web.cpp" web "${src}")
    if(EMSCRIPTEN AND EXISTS "${web}")
      list(APPEND out "${web}")
    else()
      list(APPEND out "${src}")
    endif()
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# velimo_layer(<target> <folder> [SOURCES file...] [PUBLIC lib...] [PRIVATE lib...])
# A static library of <folder>'s sources (all of them unless SOURCES is given).
function(velimo_layer target folder)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(NOT L_SOURCES)
    file(GLOB L_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  endif()
  velimo_platform_sources(L_SOURCES)
  add_library(${target} STATIC ${L_SOURCES})
  velimo_stage_headers(${target} ${folder})
  target_link_libraries(${target} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
endfunction()
