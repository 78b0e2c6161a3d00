# Every test names its kind in its LABELS (see tests/CMakeLists.txt), and the
# kind tells CTest what the test may share the machine with:
#   unit, fuzz                     no line and no clock of the machine: side by side
#   integration, e2e, slow, bench  bytes timed on the real clock: alone (RUN_SERIAL)
# A loaded machine delays a pseudo-terminal's delivery enough to move a
# drive's answer past its 20 ms window (seen: the second byte of a two-byte
# answer), so a test that times bytes on a line runs with nothing beside it,
# and `ctest -jN` is safe for any N.
#
# Each folder that registers tests calls kestra_test_kinds() at its end (a
# test's properties can be read and set only in the folder that added it);
# the configure step stops on a folder that forgot, and on a test with no
# kind or two.
set(KESTRA_TEST_KINDS unit fuzz integration e2e slow bench)
set(KESTRA_TIMED_KINDS integration e2e slow bench)

function(kestra_test_kinds)
  list(JOIN KESTRA_TEST_KINDS "|" kind_names)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    set(kinds ${labels})
    list(FILTER kinds INCLUDE REGEX "^(${kind_names})$")
    list(LENGTH kinds count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "test ${test} must name exactly one kind of ${KESTRA_TEST_KINDS} in its LABELS (it has: ${labels})")
    endif()
    if(kinds IN_LIST KESTRA_TIMED_KINDS)
      set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KESTRA_KINDS_GIVEN ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Run by the top folder once every folder is read.
function(kestra_check_kinds_given directory)
  get_property(tests DIRECTORY ${directory} PROPERTY TESTS)
  get_property(given GLOBAL PROPERTY KESTRA_KINDS_GIVEN)
  if(tests AND NOT directory IN_LIST given)
    message(FATAL_ERROR "${directory}/CMakeLists.txt registers tests (${tests}) but does not end with kestra_test_kinds()")
  endif()
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    kestra_check_kinds_given(${child})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kestra_check_kinds_given ${CMAKE_SOURCE_DIR})
