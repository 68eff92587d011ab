# The browser build (emcmake cmake): the targets the desktop build finds on
# the system are made here from the libraries scripts/web.sh built, under the
# same names, so every CMakeLists.txt of the tree builds unchanged. A folder's
# browser side of a platform file X.cpp is X.web.cpp beside it (see
# velimo_platform_sources in VelimoLayers.cmake).

set(VELIMO_WEB_PREFIXES "" CACHE STRING "Install folders of the browser's third-party libraries")
set(VELIMO_WEB_OUT "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the page is put")

# One flavour of exceptions for every file: nlohmann throws. Tail calls: a
# sequence hands over to the next one without growing the stack (clang needs
# the feature for that; browsers without it get the page's notice).
add_compile_options(-fexceptions -mtail-call -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -mtail-call)

function(velimo_web_find var name)
  find_library(${var} NAMES ${name} PATHS ${VELIMO_WEB_PREFIXES} PATH_SUFFIXES lib
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endfunction()
function(velimo_web_target name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  cmake_parse_arguments(T "" "" "INCLUDE;LIBS;LINK" ${ARGN})
  if(T_INCLUDE)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${T_INCLUDE}")
  endif()
  if(T_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${T_LIBS}")
  endif()
  if(T_LINK)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_OPTIONS "${T_LINK}")
  endif()
endfunction()

# Header-only libraries of the host, seen through a folder of their own (the
# host's /usr/include must not be on the browser's include path).
set(WEB_HEADERS ${CMAKE_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${WEB_HEADERS})
foreach(lib nlohmann glm)
  if(NOT EXISTS ${WEB_HEADERS}/${lib})
    file(CREATE_LINK /usr/include/${lib} ${WEB_HEADERS}/${lib} SYMBOLIC)
  endif()
endforeach()
# The GL core profile's declarations (types, names, enums): the same for GLES 3.
file(MAKE_DIRECTORY ${WEB_HEADERS}/GL)
if(NOT EXISTS ${WEB_HEADERS}/GL/glcorearb.h)
  file(CREATE_LINK /usr/include/GL/glcorearb.h ${WEB_HEADERS}/GL/glcorearb.h SYMBOLIC)
endif()
velimo_web_target(nlohmann_json::nlohmann_json INCLUDE ${WEB_HEADERS})
velimo_web_target(glm::glm INCLUDE ${WEB_HEADERS})

foreach(p ${VELIMO_WEB_PREFIXES})
  if(p MATCHES "/sdl2(-image|-ttf)?-[0-9.]+$")
    list(APPEND WEB_SDL_INCLUDE ${p}/include/SDL2)
  elseif(p MATCHES "/sqlite3-[0-9.]+$")
    set(WEB_SQLITE_INCLUDE ${p}/include)
  endif()
endforeach()
velimo_web_find(WEB_SDL2 SDL2)
velimo_web_find(WEB_SDL2_IMAGE SDL2_image)
velimo_web_find(WEB_SDL2_TTF SDL2_ttf)
velimo_web_find(WEB_FREETYPE freetype)
velimo_web_find(WEB_PNG png16)
velimo_web_find(WEB_Z z)
velimo_web_find(WEB_SQLITE sqlite3)
velimo_web_target(PkgConfig::SDL2 INCLUDE ${WEB_SDL_INCLUDE}
  LIBS ${WEB_SDL2_TTF} ${WEB_SDL2_IMAGE} ${WEB_FREETYPE} ${WEB_PNG} ${WEB_Z} ${WEB_SDL2})
velimo_web_target(PkgConfig::SQLITE3 INCLUDE ${WEB_SQLITE_INCLUDE} LIBS ${WEB_SQLITE})
# emscripten's own OpenAL, on Web Audio.
velimo_web_target(PkgConfig::OPENAL LINK -lopenal)
velimo_web_target(OpenGL::GL LINK -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
# HTTP goes through the browser's fetch (HttpClient.web.cpp).
velimo_web_target(CURL::libcurl LINK -sFETCH=1)
velimo_web_target(Threads::Threads)

# velimo_web_page(<target> <main source>): the page in VELIMO_WEB_OUT.
function(velimo_web_page target main)
  add_executable(${target} ${main})
  target_link_libraries(${target} PRIVATE velimo_game)
  set(fonts /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
    /usr/share/fonts/truetype/manrope/Manrope-ExtraBold.ttf)
  # SHELL: keeps each flag with its value (CMake folds repeated options).
  set(pack "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content")
  foreach(f ${fonts})
    list(APPEND pack "SHELL:--preload-file ${f}@${f}")
  endforeach()
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sEXIT_RUNTIME=0
    -sEXPORTED_FUNCTIONS=_main,_velimo_state,_velimo_region,_velimo_visibility -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
    -lidbfs.js "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js" ${pack})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME velimo SUFFIX .js
    RUNTIME_OUTPUT_DIRECTORY ${VELIMO_WEB_OUT}
    LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/pre.js")
  # Content changes relink (the pack is made at the link).
  file(GLOB_RECURSE content CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/*)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${content})
  # The page itself, copied whenever it changes (not only when the module relinks).
  add_custom_command(OUTPUT ${VELIMO_WEB_OUT}/index.html
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/index.html ${VELIMO_WEB_OUT}/index.html
    DEPENDS ${CMAKE_SOURCE_DIR}/web/index.html)
  add_custom_target(${target}_html DEPENDS ${VELIMO_WEB_OUT}/index.html)
  add_dependencies(${target} ${target}_html)
endfunction()

# velimo_node_program(<target> <main source>): a command-line program of the
# simulation floors for node (scripts/web.sh --node), next to the page's
# objects. The host's files are its files (NODERAWFS) and its environment is
# node's, so it runs on a replay or the content folder as the desktop's does.
function(velimo_node_program target main)
  add_executable(${target} ${main})
  target_link_libraries(${target} PRIVATE velimo_sim)
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/node-pre.js")
  set_target_properties(${target} PROPERTIES SUFFIX .js
    LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/node-pre.js")
endfunction()
