# Common settings for every target built from our own sources.
function(quarn_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # Source files in log records and exceptions are named from the source
  # tree's root ("quarn_isp/main_window.cpp"), the same on every machine,
  # never with the builder's own folders.
  # A compiler launcher such as ccache with a base folder hands the compiler
  # relative paths, from the folder the build tool compiles in.
  target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
  if(CMAKE_GENERATOR MATCHES "Ninja")
    file(RELATIVE_PATH fromBuild ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  else()
    file(RELATIVE_PATH fromBuild ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  endif()
  string(REGEX REPLACE "/+$" "" fromBuild "${fromBuild}")
  if(fromBuild)
    target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${fromBuild}/=")
  endif()
  # ccache leaves the prefix maps out of its direct-mode key; this definition
  # keeps objects compiled before them from being taken from the cache.
  target_compile_definitions(${target} PRIVATE QUARN_SOURCE_NAMES_FROM_ROOT=1)
  if(QUARN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A GoogleTest executable registered with CTest, one CTest entry per test.
# Its main (tests/test_main.cpp) makes one Qt application object for the
# whole program; tests run with the offscreen Qt platform, so GUI tests need
# no display.
function(quarn_add_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  quarn_target_defaults(${target})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} quarn_test_main GTest::gtest GTest::gmock Threads::Threads)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
  # The whole program once more in one process: a test that leaves state
  # behind for the next fails here though it passes alone. Its high cost
  # makes CTest start it among the first.
  add_test(NAME ${target}.whole COMMAND ${target})
  set_tests_properties(${target}.whole PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 1800 COST 10000 LABELS whole)
endfunction()

# A static library made of every .cpp/.h in the calling folder, so adding a
# source file needs no build change. Nothing is made while the folder is empty.
function(quarn_add_library target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LIBS})
    return()
  endif()
  file(GLOB all CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${target} STATIC ${all})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  quarn_target_defaults(${target})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()
