# Build cost (see docs/architecture.md, Build): every file parses about 100,000 lines of
# Qt and std headers before its own code, so a cold build is mostly that parse.
# ORV_USE_PCH gives each target its own precompiled header from cmake/pch (the flags
# and Qt modules differ between targets, so one header is not shared between them).
# ORV_UNITY_BUILD compiles the files of a target in batches, so the headers are parsed
# once per batch; ORV_UNITY_BATCH says how many files go together.
option(ORV_USE_PCH "Precompile the common Qt, std and GoogleTest headers per target" OFF)
option(ORV_UNITY_BUILD "Compile the sources of each target in batches" OFF)
set(ORV_UNITY_BATCH 16 CACHE STRING "Files per batch of a unity build")
# The ci and sanitizer trees batch the libraries' files more widely (fewer parses of
# the Qt headers, and of the inline code each batch compiles again); the test
# executables keep ORV_UNITY_BATCH.
set(ORV_UNITY_LIBRARY_BATCH "" CACHE STRING "Files per batch of the libraries' unity build (empty: ORV_UNITY_BATCH)")

function(_orv_build_speed name pch)
    get_target_property(_sources ${name} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH _sources _count)
    # Building the header costs about as much as one file: a target of one or two
    # files gains nothing from it.
    if(ORV_USE_PCH AND _count GREATER 2)
        target_precompile_headers(${name} PRIVATE
            "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${pch}.h>")
    endif()
    if(ORV_UNITY_BUILD)
        set(_batch ${ORV_UNITY_BATCH})
        if(ORV_UNITY_LIBRARY_BATCH AND pch MATCHES "^(Core|Gui)$")
            set(_batch ${ORV_UNITY_LIBRARY_BATCH})
        endif()
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${_batch})
        # C headers full of macros (X11's Status and Bool, GLib's, ELF's) would leak into the
        # files after them in a batch: their files are compiled alone.
        foreach(_source IN LISTS _sources)
            file(STRINGS ${_source} _c_headers REGEX "#include <(X11/|glib|libsecret/|link\\.h|elf\\.h)")
            if(_c_headers)
                set_source_files_properties(${_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
        # A type of one file's anonymous namespace used by a class of that file is fine;
        # g++ warns only because the file is no longer the main file of its batch.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()

# orv_library(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...] [GUI])
# One static library per src/ folder.
function(orv_library name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    list(FILTER ARG_SOURCES EXCLUDE REGEX "^$")
    set(_cpp ${ARG_SOURCES})
    list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
    if(NOT _cpp)
        list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    if(ARG_GUI)
        _orv_build_speed(${name} Gui)
    else()
        _orv_build_speed(${name} Core)
    endif()
endfunction()

# orv_program_module(<name> LOADER <library> SOURCES ... LIBS ...)
# A part of the program opened on first use (src/platform/ProgramModules.h): a module
# linked to nothing but Qt, put where the loader looks in this build tree and installed
# beside the program's lib folder. Whatever links the loader gets the module built too.
function(orv_program_module name)
    cmake_parse_arguments(ARG "" "LOADER" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${ORV_PROGRAM_MODULE_DIR})
    add_dependencies(${ARG_LOADER} ${name})
    install(TARGETS ${name} LIBRARY DESTINATION lib/orvaneterm)
endfunction()

# orv_test(<name> SOURCES ... LIBS ... [GUI] [SLOW_SUITES ...])
# One GoogleTest executable per library; CTest runs it once per test suite.
# SLOW_SUITES build real programs (a native npm module, say) and get a longer time-out.
# With ORV_TEST_ONLY set (the sanitizer tree), the executables it does not name are
# left out of "all" and of CTest.
set(ORV_TEST_ONLY "" CACHE STRING "The test executables CTest runs (empty: every one)")
function(orv_test name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS;SLOW_SUITES" ${ARGN})
    if(NOT ARG_SOURCES)
        return()
    endif()
    if(ORV_TEST_ONLY AND NOT name IN_LIST ORV_TEST_ONLY)
        add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
        set(_registered OFF)
    else()
        add_executable(${name} ${ARG_SOURCES})
        set(_registered ON)
    endif()
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE orv_test_main_gui)
        _orv_build_speed(${name} GuiTest)
    else()
        target_link_libraries(${name} PRIVATE orv_test_main_core)
        _orv_build_speed(${name} Test)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orv_test_support GTest::gtest)
    if(NOT _registered)
        return()
    endif()
    # One CTest test per suite, listed when the executable is linked.
    set(_suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D OUT=${_suites} "-D SLOW=${ARG_SLOW_SUITES}"
                -P ${PROJECT_SOURCE_DIR}/cmake/OrvTestSuites.cmake
        VERBATIM)
    set(_include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    file(WRITE ${_include}
        "if(EXISTS [==[${_suites}]==])\n"
        "    include([==[${_suites}]==])\n"
        "else()\n"
        "    add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()
