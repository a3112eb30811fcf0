# Installs the build into a fresh prefix and plays a script with the installed program,
# which must find its pack beside itself (the build tree's pack is out of its reach).
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${OUT}/prefix
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "install failed (${status}):\n${log}")
endif()
foreach(f bin/brindlemoor share/brindlemoor/pack/icon.png share/applications/brindlemoor.desktop
          share/icons/hicolor/256x256/apps/brindlemoor.png)
    if(NOT EXISTS ${OUT}/prefix/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
# No path into the build tree is compiled in.
file(STRINGS ${OUT}/prefix/bin/brindlemoor inside REGEX "${PACK}")
if(inside)
    message(FATAL_ERROR "the installed program names the build tree's pack: ${inside}")
endif()
# Moved away from where it was installed, as a packager's staging directory would be.
file(RENAME ${OUT}/prefix ${OUT}/moved)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=BRINDLEMOOR_ASSET_PACK
                        ${OUT}/moved/bin/brindlemoor --headless --script ${SCRIPT}
                        --data-dir ${OUT}/data --shots ${OUT}/shots --trace ${OUT}/trace.jsonl
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed program ended with ${status}:\n${errors}")
endif()
file(READ ${OUT}/trace.jsonl trace)
if(trace MATCHES "cannot load")
    message(FATAL_ERROR "the installed program misses pictures:\n${trace}")
endif()
