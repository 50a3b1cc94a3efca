cmake_policy(SET CMP0057 NEW)
# Script mode: lists the test suites of one GoogleTest executable and writes a CTest
# file with one test per suite. A process per test cost more than most tests (Qt and
# fixture start-up), so each suite runs in one process; ctest still runs suites side
# by side, and `ctest -R Suite` picks one.
#   -D EXE=<test executable> -D OUT=<ctest file> [-D SLOW=<suite;suite>]
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _rc
                TIMEOUT 60)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${_rc}):\n${_errors}")
endif()
string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_out "")
foreach(_line IN LISTS _lines)
    # Suite lines start in the first column and end with '.', maybe followed by a
    # comment naming the type or value parameter.
    if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(_suite "${CMAKE_MATCH_1}")
        string(APPEND _out
            "add_test([==[${_suite}]==] [==[${EXE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
            "set_tests_properties([==[${_suite}]==] PROPERTIES SKIP_RETURN_CODE 77"
            " ENVIRONMENT [==[QT_QPA_PLATFORM=offscreen;ORV_TEST_SKIP_CODE=77]==])\n")
        # A slow suite starts first: begun last, it alone would hold up the end of a
        # parallel run (a fresh tree has no timings of earlier runs to order by).
        if("${_suite}" IN_LIST SLOW)
            string(APPEND _out "set_tests_properties([==[${_suite}]==] PROPERTIES TIMEOUT 1200 COST 1000)\n")
        endif()
    endif()
endforeach()
if(_out STREQUAL "")
    message(FATAL_ERROR "${EXE} lists no test suite")
endif()
# Written only when it changed, so ctest's view of the tests moves with the binary.
set(_old "")
if(EXISTS "${OUT}")
    file(READ "${OUT}" _old)
endif()
if(NOT "${_old}" STREQUAL "${_out}")
    file(WRITE "${OUT}.tmp" "${_out}")
    file(RENAME "${OUT}.tmp" "${OUT}")
endif()
