# Warning flags and include roots shared by every target of the project.
function(moor_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# GCC 12's -Wrestrict misreads std::string's operator+ once it is inlined into optimised
# code (false positives, GCC bug 105329); the targets that meet it turn it off.
function(moor_quiet_restrict target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL GNU AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

# A GoogleTest executable registered with ctest, labelled `unit` unless LABELS says
# otherwise (`ctest -L unit` is the quick loop).
function(moor_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    # A missing source stops the configuration here, naming the test it belongs to.
    foreach(src ${T_SOURCES})
        if(NOT IS_ABSOLUTE ${src})
            set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
        endif()
        if(NOT EXISTS ${src})
            message(FATAL_ERROR "test ${name}: ${src} is missing")
        endif()
    endforeach()
    add_executable(${name} ${T_SOURCES})
    moor_defaults(${name})
    moor_quiet_restrict(${name})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES LABELS "${T_LABELS}")
endfunction()
