# Runs one fuzzer for a bounded time on a fresh copy of its seed corpus.
# cmake -DFUZZER=... -DSEEDS=... -DCORPUS=... -DSECONDS=... -P RunFuzzer.cmake
foreach(variable FUZZER SEEDS CORPUS SECONDS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "RunFuzzer.cmake needs -D${variable}=")
    endif()
endforeach()

file(REMOVE_RECURSE "${CORPUS}")
file(MAKE_DIRECTORY "${CORPUS}")
file(COPY "${SEEDS}/" DESTINATION "${CORPUS}")

execute_process(
    COMMAND "${FUZZER}" -max_total_time=${SECONDS} -rss_limit_mb=2048 -print_final_stats=1
            "${CORPUS}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the crashing input is in the working folder")
endif()
