# Test registration that gives every test a CTest time-out, so that a hang fails within it and
# the report names the test, on a busy machine as on a quiet one.
#
#   quorvex_gtest(TARGET [TIMEOUT SECONDS] [LONG NAME SECONDS ...] [PROPERTIES ...] [other
#                 gtest_discover_tests arguments])
#     every GoogleTest case of TARGET, each with TIMEOUT (default QUORVEX_TEST_TIMEOUT); LONG
#     names the cases (as CTest names them, prefix included) that need longer, with their time;
#     a name that matches no case is ignored, and a renamed case falls back to TIMEOUT.
#   quorvex_add_test(NAME NAME COMMAND ... [TIMEOUT SECONDS] [PROPERTIES ...])
#     add_test with TIMEOUT (default QUORVEX_TEST_TIMEOUT).
#
# The test every_test_has_a_timeout fails when a test was registered some other way without one.
include_guard(GLOBAL)
include(GoogleTest)

# Most tests take well under a second; this leaves room for a loaded machine and the sanitizers.
set(QUORVEX_TEST_TIMEOUT 60)

function(quorvex_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "LONG;PROPERTIES")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${QUORVEX_TEST_TIMEOUT})
  endif()
  # A cross build lists the cases when the tests run, through the emulator, not while building.
  set(mode)
  if(CMAKE_CROSSCOMPILING)
    set(mode DISCOVERY_MODE PRE_TEST)
  endif()
  gtest_discover_tests(${target} ${mode} ${arg_UNPARSED_ARGUMENTS}
                       PROPERTIES TIMEOUT ${arg_TIMEOUT} ${arg_PROPERTIES})
  if(arg_LONG)
    # Read by CTest after the discovered tests are defined, so it can change their time-outs.
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_long_timeouts.cmake")
    set(content "")
    list(LENGTH arg_LONG length)
    math(EXPR last "${length} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET arg_LONG ${i} name)
      list(GET arg_LONG ${j} seconds)
      string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${seconds})\n")
    endforeach()
    file(WRITE "${file}" "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  endif()
endfunction()

function(quorvex_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;TIMEOUT" "COMMAND;PROPERTIES")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${QUORVEX_TEST_TIMEOUT})
  endif()
  add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND} ${arg_UNPARSED_ARGUMENTS})
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT} ${arg_PROPERTIES})
endfunction()
