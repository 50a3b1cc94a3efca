# Precompiled headers are off by default: with g++ 12 a PCH of <QString> alone is
# over 100 MB, and loading it in every parallel job made the whole build 1.4x (2 jobs)
# to 2.6x (8 jobs) slower than plain compiles (see docs/architecture.md, Build).
# With ORV_USE_PCH=ON one Qt Core PCH is built by orv_platform and reused by every
# QtCore-only target, and the widget targets share one built by orv_ui.
option(ORV_USE_PCH "Use precompiled Qt headers" OFF)

# orv_library(<name> SOURCES ... [PUBLIC ...] [PRIVATE ...] [GUI])
# One static library per src/ folder.
function(orv_library name)
    cmake_parse_arguments(ARG "GUI;PCH_OWNER" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    if(NOT ORV_USE_PCH)
        return()
    endif()
    if(ARG_PCH_OWNER AND ARG_GUI)
        target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/ui/GuiPch.h)
    elseif(ARG_PCH_OWNER)
        target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/CorePch.h)
    elseif(ARG_GUI)
        target_precompile_headers(${name} REUSE_FROM orv_ui)
    else()
        target_precompile_headers(${name} REUSE_FROM orv_platform)
    endif()
endfunction()

# orv_test(<name> SOURCES ... LIBS ... [GUI])
# One GoogleTest executable per library, discovered by CTest when the tests run.
function(orv_test name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE orv_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE orv_test_main_core)
    endif()
    if(ORV_USE_PCH)
        target_precompile_headers(${name} REUSE_FROM $<IF:$<BOOL:${ARG_GUI}>,orv_ui,orv_platform>)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} orv_test_support GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
