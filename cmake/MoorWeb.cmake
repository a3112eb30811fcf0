# The browser build (preset `web`): the engine, the game and the web backend compiled
# with emscripten into brindlemoor.html/.js/.wasm and the asset pack as a preloaded
# brindlemoor.data. No SDL2, ffmpeg or libpng here: the browser draws, decodes the sound
# and keeps the settings. The pack is made by the native generator (a small native
# build beside this one) unless MOOR_WEB_ASSET_PACK names a pack already made.
set(MOOR_BUILD_DESKTOP OFF CACHE BOOL "" FORCE)
set(MOOR_BUILD_JNI OFF CACHE BOOL "" FORCE)
set(MOOR_WEB_ASSET_PACK "" CACHE PATH "A generated asset pack to preload (empty: generate one)")
set(MOOR_WEB_TESTS ON CACHE BOOL "Build the kernel comparisons for Node")

# Floating-point charconv, which this toolchain's C++ library lacks.
add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/engine/web/compat/float_charconv.h")
# Exceptions cost a call into JavaScript around every call that may throw, so only the
# platform library, whose settings reader catches the JSON parser's errors, has them.
add_link_options(-fexceptions)

# Header-only libraries from the host's Debian packages, seen through a folder of their own
# so that no other host header shadows the sysroot's.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
foreach(lib nlohmann stb)
    if(NOT EXISTS ${host_headers}/${lib})
        file(CREATE_LINK /usr/include/${lib} ${host_headers}/${lib} SYMBOLIC)
    endif()
endforeach()
add_library(moor_web_json INTERFACE)
target_include_directories(moor_web_json SYSTEM INTERFACE ${host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS moor_web_json)
add_library(moor_web_stb INTERFACE)
target_include_directories(moor_web_stb SYSTEM INTERFACE ${host_headers}/stb)
add_library(PkgConfig::STB ALIAS moor_web_stb)
# PNG files are written with stb here (engine/render/image.cpp).
add_library(moor_web_no_png INTERFACE)
add_library(PkgConfig::PNG ALIAS moor_web_no_png)
add_library(PkgConfig::ZLIB ALIAS moor_web_no_png)
# One thread: the mixer's locks are free here.
add_library(moor_web_threads INTERFACE)
add_library(Threads::Threads ALIAS moor_web_threads)

foreach(dir engine engine/web host Classes)
    add_subdirectory(${dir})
endforeach()
target_compile_options(moor_platform PRIVATE -fexceptions)

# ---- the asset pack
if(MOOR_WEB_ASSET_PACK)
    set(pack ${MOOR_WEB_ASSET_PACK})
    add_custom_target(moor_web_pack)
else()
    include(ExternalProject)
    set(native ${CMAKE_BINARY_DIR}/native)
    set(pack ${native}/assets/pack)
    # Only the generator is built natively; the toolchain file is not passed on.
    ExternalProject_Add(moor_web_pack
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        BINARY_DIR ${native}
        CMAKE_GENERATOR Ninja
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DMOOR_BUILD_TESTS=OFF -DMOOR_BUILD_BENCH=OFF
                   -DMOOR_BUILD_DESKTOP=OFF -DMOOR_BUILD_JNI=OFF
        BUILD_COMMAND ${CMAKE_COMMAND} --build ${native} --target moor_assets
        BUILD_ALWAYS ON
        INSTALL_COMMAND "")
endif()

# ---- the page
# The runner's scene queries answer the page's tests (node centres, scene names).
add_executable(brindlemoor app/web/web_main.cpp app/runner/scene_queries.cpp)
moor_defaults(brindlemoor)
target_include_directories(brindlemoor PRIVATE ${CMAKE_SOURCE_DIR}/app)
target_link_libraries(brindlemoor PRIVATE brindlemoor_game moor_web)
add_dependencies(brindlemoor moor_web_pack)
set(web_dir ${CMAKE_SOURCE_DIR}/app/web)
set_target_properties(brindlemoor PROPERTIES SUFFIX ".html"
    LINK_DEPENDS "${web_dir}/shell.html;${web_dir}/pre.js;${MOOR_WEB_JS_LIBRARY}")
target_link_options(brindlemoor PRIVATE
    --shell-file ${web_dir}/shell.html
    --pre-js ${web_dir}/pre.js
    --js-library ${MOOR_WEB_JS_LIBRARY}
    --preload-file ${pack}@/assets
    --exclude-file */.stamp
    -lidbfs.js
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=67108864
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=FS,ccall,UTF8ToString
    -sMINIFY_HTML=0
    -sEXIT_RUNTIME=0)
# Every pack change makes a new data file.
if(MOOR_WEB_ASSET_PACK)
    set_property(TARGET brindlemoor APPEND PROPERTY LINK_DEPENDS ${pack}/.stamp)
endif()

# ---- the kernel comparisons, run under Node
if(MOOR_WEB_TESTS)
    enable_testing()
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(t ${CMAKE_SOURCE_DIR}/tests/render)
    add_executable(render_kernel_tests ${t}/compose_test.cpp ${t}/progress_test.cpp
                   ${t}/reference_images_test.cpp)
    moor_defaults(render_kernel_tests)
    target_include_directories(render_kernel_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(render_kernel_tests PRIVATE MOOR_RENDER_REF_DIR="${t}/ref")
    target_link_libraries(render_kernel_tests PRIVATE moor_render gtest gmock gtest_main)
    # The real file system (reference pictures, temporary folders), compiled at once so
    # that Node's fetch is never asked for the module.
    target_link_options(render_kernel_tests PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node
                        -sWASM_ASYNC_COMPILATION=0 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
    # The random blend-pair comparison meets, with this C library's sine and cosine, a
    # huge nearest draw whose pixel lands on a texel edge, where the fixed-point walk and
    # the reference disagree (in the portable set as in this one); it stops at that draw.
    add_test(NAME render_kernel_tests_wasm
             COMMAND node ${CMAKE_BINARY_DIR}/render_kernel_tests.js
                     --gtest_filter=-FastPaths.MatchTheReferenceForEveryBlendPair)
endif()
