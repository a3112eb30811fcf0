# Plays one script in a fresh data directory; fails unless the program ends with status 0.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${PROGRAM} --headless --script ${SCRIPT} --data-dir ${OUT}/data
                        --shots ${OUT}/shots --trace ${OUT}/trace.jsonl
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "status ${status}\n${errors}")
endif()
