# The targets that are built for another architecture (scripts/cross-arm64.sh):
# the protocol library and the cipher's tests, and the simulation floors
# (velimo_sim) with the programs on them, without the window, sound and
# network libraries. More targets go in the same way, one block each.

# Header-only and architecture-free: the host's headers, staged alone so the
# cross compiler sees nothing else of /usr/include.
set(cross_headers ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${cross_headers})
foreach(dir nlohmann gtest glm)
  if(EXISTS /usr/include/${dir} AND NOT EXISTS ${cross_headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${cross_headers}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${cross_headers})
add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${cross_headers})

include(cmake/VelimoLayers.cmake)
add_subdirectory(protocol)

# --- velimo_cipher_tests: known-answer vectors, every implementation, libmcrypt
find_library(CROSS_GTEST gtest REQUIRED)
find_library(CROSS_GTEST_MAIN gtest_main REQUIRED)
find_library(CROSS_MCRYPT mcrypt)
find_path(CROSS_MCRYPT_INCLUDE mcrypt.h)
if(NOT CROSS_MCRYPT OR NOT CROSS_MCRYPT_INCLUDE)
  message(FATAL_ERROR "libmcrypt for ${CMAKE_SYSTEM_PROCESSOR} not found (scripts/cross-arm64.sh unpacks it)")
endif()
add_executable(velimo_cipher_tests
  tests/protocol/Rijndael256Test.cpp tests/protocol/TextCodecTest.cpp
  # what the tests reach of the engine and the game: the cipher's settings and log
  engine/core/Log.cpp engine/platform/BuildSettings.cpp game/profile/Encryption.cpp)
target_include_directories(velimo_cipher_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests
  ${cross_headers} ${CROSS_MCRYPT_INCLUDE})
target_compile_definitions(velimo_cipher_tests PRIVATE VELIMO_CONTENT_DIR="${CMAKE_SOURCE_DIR}/content")
target_link_libraries(velimo_cipher_tests PRIVATE velimo_protocol ${CROSS_GTEST_MAIN} ${CROSS_GTEST}
  ${CROSS_MCRYPT} Threads::Threads)

# --- the simulation floors, velimo_sim_probe and velimo-sim
# The stored settings' SQLite, linked statically (the unpacked :arm64 package),
# so the programs need no library path under the emulator.
find_library(CROSS_SQLITE3 NAMES libsqlite3.a sqlite3)
find_path(CROSS_SQLITE3_INCLUDE sqlite3.h)
if(NOT CROSS_SQLITE3 OR NOT CROSS_SQLITE3_INCLUDE)
  message(FATAL_ERROR "SQLite for ${CMAKE_SYSTEM_PROCESSOR} not found (scripts/cross-arm64.sh unpacks it)")
endif()
add_library(PkgConfig::SQLITE3 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SQLITE3 INTERFACE ${CROSS_SQLITE3_INCLUDE})
target_link_libraries(PkgConfig::SQLITE3 INTERFACE ${CROSS_SQLITE3} ${CMAKE_DL_LIBS} Threads::Threads m)
# The window's, sound's and network's libraries are not built here: these
# names only let engine/ and game/ describe their backends. Nothing built for
# this architecture links them (a backend linked by mistake fails to link).
foreach(t PkgConfig::SDL2 PkgConfig::OPENAL OpenGL::GL CURL::libcurl)
  add_library(${t} INTERFACE IMPORTED)
endforeach()
set(VELIMO_CONTENT_DIR "${CMAKE_SOURCE_DIR}/content")
add_subdirectory(engine)
add_subdirectory(game)
add_executable(velimo_sim_probe tests/sim/SimProbe.cpp)
add_executable(velimo-sim sim/main.cpp)
set(sim_programs velimo_sim_probe velimo-sim)
foreach(t ${sim_programs})
  target_link_libraries(${t} PRIVATE velimo_sim)
  # Static: a thread started by a dynamically linked program hangs under
  # Debian's qemu-user with the cross glibc.
  target_link_options(${t} PRIVATE -static)
endforeach()
