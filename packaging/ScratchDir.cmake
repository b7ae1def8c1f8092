# A new folder of its own under $TMPDIR (or /tmp) for a test that lays out files:
# the build tree may belong to another user (CI builds as root and runs the suite
# once more as a normal user), and nothing is left from an earlier run.
function(make_scratch_dir out_var name)
    set(base "$ENV{TMPDIR}")
    if(base STREQUAL "")
        set(base /tmp)
    endif()
    execute_process(COMMAND mktemp -d "${base}/${name}.XXXXXX"
        RESULT_VARIABLE result OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cannot make a folder under ${base}")
    endif()
    set(${out_var} "${dir}" PARENT_SCOPE)
endfunction()
