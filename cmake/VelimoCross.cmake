# The targets that are built for another architecture (scripts/cross-arm64.sh):
# the protocol library and the cipher's tests, without the window, sound and
# network libraries. More targets go in the same way, one block each.

# Header-only and architecture-free: the host's headers, staged alone so the
# cross compiler sees nothing else of /usr/include.
set(cross_headers ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${cross_headers})
foreach(dir nlohmann gtest)
  if(EXISTS /usr/include/${dir} AND NOT EXISTS ${cross_headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${cross_headers}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${cross_headers})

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
