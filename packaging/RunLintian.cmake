# Builds the package with CPack into a new folder and runs lintian on it; a word
# from lintian, error, warning or otherwise, fails the test.
# cmake -DCPACK_COMMAND= -DCPACK_CONFIG= -DLINTIAN= -P RunLintian.cmake
if(NOT LINTIAN)
    if(DEFINED ENV{ENVPANEL_REQUIRE_PEERS})
        message(FATAL_ERROR "lintian is not installed (ENVPANEL_REQUIRE_PEERS is set)")
    endif()
    message(STATUS "skipped: lintian is not installed (./scripts/test installs it)")
    return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ScratchDir.cmake)
make_scratch_dir(OUT envpanel-lintian)
execute_process(COMMAND ${CPACK_COMMAND} -G DEB --config ${CPACK_CONFIG} -B ${OUT}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB packages ${OUT}/*.deb)
list(LENGTH packages count)
if(NOT result EQUAL 0 OR NOT count EQUAL 1)
    file(REMOVE_RECURSE ${OUT})
    message(FATAL_ERROR "cpack made ${count} packages (exit ${result}):\n${output}")
endif()
# The maintainer scripts are in it.
execute_process(COMMAND dpkg-deb --info ${packages} OUTPUT_VARIABLE info)
foreach(script postinst prerm postrm)
    if(NOT info MATCHES " ${script} ")
        file(REMOVE_RECURSE ${OUT})
        message(FATAL_ERROR "the package has no ${script}:\n${info}")
    endif()
endforeach()
# lintian warns about running as root unless told it may; CI runs as root.
execute_process(COMMAND ${LINTIAN} --allow-root ${packages}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${OUT})
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "lintian on the package (exit ${result}):\n${output}")
endif()
message(STATUS "lintian on the package: nothing to say")
