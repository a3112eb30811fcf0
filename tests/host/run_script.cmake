# Runs one runner script from a fresh data directory and checks its status and trace.
#   -DEXE=brindlemoor -DSCRIPT=file -DWORK=dir [-DSTATUS=0] [-DCALLBACK=name] [-DSTDERR=regex]
if(NOT DEFINED STATUS)
    set(STATUS 0)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/assets)
execute_process(
    COMMAND ${EXE} --headless --script ${SCRIPT} --trace - --data-dir ${WORK}/data
            --assets ${WORK}/assets
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(WRITE ${WORK}/trace.jsonl "${out}")
if(NOT rc EQUAL STATUS)
    message(FATAL_ERROR "${SCRIPT}: status ${rc}, expected ${STATUS}\n${err}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
    message(FATAL_ERROR "${SCRIPT}: stderr does not match '${STDERR}':\n${err}")
endif()
if(DEFINED CALLBACK)
    string(REGEX MATCH "\"ev\":\"callback\",[^\n]*\"name\":\"${CALLBACK}\"" seen "${out}")
    if(NOT seen)
        message(FATAL_ERROR "${SCRIPT}: no callback event for ${CALLBACK} in ${WORK}/trace.jsonl")
    endif()
endif()
