# Formats a manual page as man does in the POSIX locale, on a terminal of plain
# ASCII: nroff must have nothing to say, since every character it cannot show
# is a warning and is dropped from the page.
# cmake -DPRECONV= -DNROFF= -DPAGE= -P CheckRender.cmake
cmake_minimum_required(VERSION 3.21)
if(NOT PRECONV OR NOT NROFF)
    if(DEFINED ENV{ENVPANEL_REQUIRE_PEERS})
        message(FATAL_ERROR "groff is not installed (package groff-base; ENVPANEL_REQUIRE_PEERS is set)")
    endif()
    message(STATUS "skipped: groff is not installed (package groff-base)")
    return()
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${PRECONV} ${PAGE}
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${NROFF} -man -Tascii -ww
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE said)
if(NOT said STREQUAL "" OR NOT result EQUAL 0)
    message(FATAL_ERROR "nroff -Tascii on ${PAGE} (exit ${result}):\n${said}")
endif()
