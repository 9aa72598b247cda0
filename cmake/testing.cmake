include(GoogleTest)

# quillmar_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; its cases are listed when ctest runs (so that a
# fresh Wine prefix never times the build out) and become single ctest tests.
# The fuzz build has no unit tests.
function(quillmar_add_test name)
    if(QUILLMAR_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 120)
endfunction()

# quillmar_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> [OPTIONS <libFuzzer flags...>])
# A libFuzzer target, built in the fuzz build only. Its seed inputs are in
# fuzz/<name>/ beside the source, and fuzz/<name>.dict is its dictionary when
# there is one. It becomes a ctest test that runs it for $QUILLMAR_FUZZ_SECONDS
# (scripts/fuzz).
function(quillmar_add_fuzzer name)
    if(NOT QUILLMAR_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;OPTIONS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name})
    set(dict ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.dict)
    if(EXISTS ${dict})
        list(APPEND ARG_OPTIONS -dict=${dict})
    endif()
    add_test(NAME ${name}
        COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/run_fuzzer.sh $<TARGET_FILE:${name}>
                ${seeds} ${CMAKE_BINARY_DIR}/runs/${name} ${ARG_OPTIONS})
endfunction()
