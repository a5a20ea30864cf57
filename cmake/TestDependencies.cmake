# GoogleTest, cpp-httplib and tavrel_add_test(), for native builds and for the Windows cross
# build (where the tests run under the cross-compiling emulator, Wine).
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  # No GoogleTest comes packaged for the target: build it from the sources of libgtest-dev.
  set(TAVREL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TAVREL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # Debian's libcpp-httplib-dev splits cpp-httplib into a header and a Linux library; the cross
  # build uses the single-header form from Debian's source package (tools/windows/deps.sh).
  find_path(TAVREL_HTTPLIB_INCLUDE_DIR httplib.h PATH_SUFFIXES include REQUIRED)
  add_library(tavrel_httplib INTERFACE)
  target_include_directories(tavrel_httplib SYSTEM INTERFACE ${TAVREL_HTTPLIB_INCLUDE_DIR})
  target_compile_definitions(tavrel_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
else()
  find_package(GTest REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(tavrel_httplib INTERFACE)
  target_link_libraries(tavrel_httplib INTERFACE PkgConfig::HTTPLIB)
endif()
if(WIN32)
  target_link_libraries(tavrel_httplib INTERFACE ws2_32 crypt32)
endif()

# Every test runs headless; Qt must never look for a display.
set(TAVREL_TEST_ENV "QT_QPA_PLATFORM=offscreen")

# Every test ends within a time limit: the HTTP client has no read timeout, so a loopback server
# that stalls would otherwise hold the whole run. Under the cross-compiling emulator (Wine)
# start-up, reporting and painting run several times slower.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(tavrel_default_test_timeout 360)
else()
  set(tavrel_default_test_timeout 120)
endif()
set(TAVREL_TEST_TIMEOUT ${tavrel_default_test_timeout} CACHE STRING
    "Seconds a single test may run before CTest stops it and counts it failed")
# Listing the tests of a Windows build starts Wine, which can take longer than the default 5 s.
set(TAVREL_TEST_DISCOVERY_TIMEOUT 60)

# tavrel_add_test(name SOURCES ... LIBS ... [OWN_MAIN] [DEPENDS targets...]
#                 [DEFINITIONS definitions...])
# A GoogleTest program whose tests CTest runs one by one, headless and within the time limit.
# OWN_MAIN: the sources bring their own main() (one that creates a QApplication, say) instead
# of GoogleTest's. DEPENDS: targets to build first (a program the tests start).
function(tavrel_add_test name)
  cmake_parse_arguments(T "OWN_MAIN" "" "SOURCES;LIBS;DEPENDS;DEFINITIONS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  if(TARGET tavrel_windows_runtime)
    # The test starts from the one folder that target fills with the DLLs and Qt plugins.
    add_dependencies(${name} tavrel_windows_runtime)
  elseif(WIN32)
    # Windows finds a program's DLLs beside it (copy_if_different refuses an empty list).
    set(dlls "$<TARGET_RUNTIME_DLLS:${name}>")
    set(copy "${CMAKE_COMMAND};-E;copy_if_different;${dlls};$<TARGET_FILE_DIR:${name}>")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND "$<IF:$<BOOL:${dlls}>,${copy},${CMAKE_COMMAND};-E;true>"
      COMMAND_EXPAND_LISTS)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${TAVREL_TEST_DISCOVERY_TIMEOUT}
    PROPERTIES ENVIRONMENT "${TAVREL_TEST_ENV}" TIMEOUT ${TAVREL_TEST_TIMEOUT})
endfunction()

# tavrel_add_skip_notice(name reason): a test that only says, in every run, why a suite could
# not be built here, and counts as skipped rather than vanishing unseen.
function(tavrel_add_skip_notice name reason)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "Skipped: ${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "Skipped:"
    TIMEOUT ${TAVREL_TEST_TIMEOUT})
endfunction()
