# Warning flags and include roots shared by every target of the project.
function(moor_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# A GoogleTest executable registered with ctest.
function(moor_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    moor_defaults(${name})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
