# `cmake --install` into a throw-away prefix: every file it writes lands below that
# prefix, and the program, its desktop entries, its modules and the file manager's
# module are among them. Run as a test: -DBUILD=<build folder> -DPREFIX=<empty folder>.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
file(MAKE_DIRECTORY "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${status}):\n${out}\n${err}")
endif()
# Each line of the install log names one file it wrote ("-- Installing: /path").
string(REGEX MATCHALL "-- (Installing|Up-to-date): [^\n]+" lines "${out}")
if(NOT lines)
    message(FATAL_ERROR "cmake --install wrote nothing:\n${out}")
endif()
set(written "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^-- (Installing|Up-to-date): " "" path "${line}")
    string(FIND "${path}" "${PREFIX}/" at)
    if(NOT at EQUAL 0)
        message(FATAL_ERROR "installed outside the prefix: ${path}")
    endif()
    file(RELATIVE_PATH relative "${PREFIX}" "${path}")
    list(APPEND written "${relative}")
endforeach()
set(expected bin/orvaneterm share/applications/orvaneterm.desktop
    share/gnome-shell/search-providers/orvaneterm-search-provider.ini bin/orvane-preview
    share/applications/orvane-preview.desktop)
foreach(name IN LISTS expected)
    if(NOT name IN_LIST written)
        message(FATAL_ERROR "${name} was not installed; installed: ${written}")
    endif()
endforeach()
list(FILTER written INCLUDE REGEX "nautilus/extensions-4/liborvaneterm-nautilus\\.so$")
if(EXISTS "${BUILD}/extensions/nautilus/liborvaneterm-nautilus.so" AND NOT written)
    message(FATAL_ERROR "the file manager's module was not installed below the prefix")
endif()
file(REMOVE_RECURSE "${PREFIX}")
