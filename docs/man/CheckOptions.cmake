# Compares the options a manual page lists under OPTIONS with those that the
# program's --help prints, so that neither falls behind the other.
# cmake -DPROGRAM= -DPAGE= -P CheckOptions.cmake
cmake_minimum_required(VERSION 3.21)
get_filename_component(page_name ${PAGE} NAME)
if(NOT EXISTS ${PAGE})
    message(FATAL_ERROR "${PROGRAM} has no manual page ${PAGE}")
endif()

# No display: --help has to work on a bare terminal too.
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            --unset=QT_QPA_PLATFORM ${PROGRAM} --help
    RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help exited with ${result}:\n${errors}")
endif()

# Appends to LIST the options named in TEXT ("-h, --help", "--log=FILE").
function(append_option_names list text)
    string(REGEX MATCHALL "(^|[ ,=])--?[A-Za-z0-9][A-Za-z0-9-]*" names "${text}")
    foreach(name IN LISTS names)
        string(REGEX REPLACE "^[ ,=]" "" name "${name}")
        list(APPEND ${list} ${name})
    endforeach()
    set(${list} ${${list}} PARENT_SCOPE)
endfunction()

# The options named at the start of each option line of --help:
# "  -h, --help     ..." or "  --log <FILE>   ...".
set(from_help "")
string(REPLACE "\n" ";" lines "${help}")
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]+(-[^ \t].*)$")
        # The first column ends at two spaces.
        string(REGEX REPLACE "  .*" "" column "${CMAKE_MATCH_1}")
        append_option_names(from_help "${column}")
    endif()
endforeach()

# The options in the tag line after each .TP of the OPTIONS section, written
# as \- in roff and set in \fB...\fR or with .B/.BR/.BI.
set(from_page "")
file(STRINGS ${PAGE} page_lines)
set(in_options FALSE)
set(tag_next FALSE)
foreach(line IN LISTS page_lines)
    if(line MATCHES "^\\.SH")
        set(in_options FALSE)
        if(line MATCHES "^\\.SH +\"?OPTIONS\"?$")
            set(in_options TRUE)
        endif()
    elseif(in_options AND line MATCHES "^\\.TP")
        set(tag_next TRUE)
    elseif(tag_next)
        set(tag_next FALSE)
        string(REGEX REPLACE "^\\.[A-Z]+ " "" tag "${line}")
        string(REPLACE "\\-" "-" tag "${tag}")
        string(REGEX REPLACE "\\\\f[BIRP]|\\\\f\\[[A-Z]*\\]|\\\\&|\"" "" tag "${tag}")
        append_option_names(from_page "${tag}")
    endif()
endforeach()

list(REMOVE_DUPLICATES from_help)
list(REMOVE_DUPLICATES from_page)
if(NOT from_help)
    message(FATAL_ERROR "found no options in the output of ${PROGRAM} --help:\n${help}")
endif()
set(failures "")
foreach(name IN LISTS from_help)
    if(NOT name IN_LIST from_page)
        string(APPEND failures "\n  ${page_name} does not list ${name}, which --help prints")
    endif()
endforeach()
foreach(name IN LISTS from_page)
    if(NOT name IN_LIST from_help)
        string(APPEND failures "\n  ${page_name} lists ${name}, which --help does not print")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${page_name} against ${PROGRAM} --help:${failures}")
endif()
list(JOIN from_help " " names)
message(STATUS "${page_name} lists what --help prints: ${names}")
