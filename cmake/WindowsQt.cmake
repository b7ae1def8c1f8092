# Qt for Windows and its Linux host tools, unpacked into the build folder from the
# archives beside the source (Debian has no Qt for Windows); the MinGW runtime
# the programs need beside them.
enable_language(RC)

set(ENVPANEL_QT_ARCHIVES "${CMAKE_SOURCE_DIR}/../shared/windows" CACHE PATH
    "Folder holding qt6.8.0-mingw-w64-x86_64.tar.xz and qt6.8.0-host-linux-x86_64.tar.xz")
set(ENVPANEL_QT_VERSION 6.8.0)
set(ENVPANEL_QT_TARGET_DIR ${CMAKE_BINARY_DIR}/qt/qt${ENVPANEL_QT_VERSION}-mingw-w64-x86_64)
set(ENVPANEL_QT_HOST_DIR ${CMAKE_BINARY_DIR}/qt/qt${ENVPANEL_QT_VERSION}-host-linux-x86_64)

foreach(dir IN ITEMS ${ENVPANEL_QT_TARGET_DIR} ${ENVPANEL_QT_HOST_DIR})
    if(NOT EXISTS ${dir}/lib/cmake/Qt6/Qt6Config.cmake)
        get_filename_component(name ${dir} NAME)
        set(archive ${ENVPANEL_QT_ARCHIVES}/${name}.tar.xz)
        if(NOT EXISTS ${archive})
            message(FATAL_ERROR "${archive} is missing: set ENVPANEL_QT_ARCHIVES to the folder that holds it")
        endif()
        message(STATUS "Unpacking ${name}")
        file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${CMAKE_BINARY_DIR}/qt)
    endif()
endforeach()

set(QT_HOST_PATH ${ENVPANEL_QT_HOST_DIR} CACHE PATH "" FORCE)
list(PREPEND CMAKE_FIND_ROOT_PATH ${ENVPANEL_QT_TARGET_DIR})
list(PREPEND CMAKE_PREFIX_PATH ${ENVPANEL_QT_TARGET_DIR}/lib/cmake)

# Beside every program: the compiler's runtime, from Debian's MinGW-w64.
set(ENVPANEL_MINGW_RUNTIME
    /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libstdc++-6.dll
    /usr/lib/gcc/x86_64-w64-mingw32/12-posix/libgcc_s_seh-1.dll
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll)
foreach(dll IN LISTS ENVPANEL_MINGW_RUNTIME)
    if(NOT EXISTS ${dll})
        message(FATAL_ERROR "${dll} is missing: install g++-mingw-w64-x86-64-posix")
    endif()
endforeach()

# Where wine finds the DLLs of a program run from the build folder.
set(ENVPANEL_WINEPATH ${ENVPANEL_QT_TARGET_DIR}/bin)
foreach(dll IN LISTS ENVPANEL_MINGW_RUNTIME)
    get_filename_component(dir ${dll} DIRECTORY)
    list(APPEND ENVPANEL_WINEPATH ${dir})
endforeach()
list(REMOVE_DUPLICATES ENVPANEL_WINEPATH)
# For scripts that run a program from the build folder (scripts/lib/wine-run).
string(REPLACE ";" ":" ENVPANEL_WINE_DLL_PATH "${ENVPANEL_WINEPATH}")
file(WRITE ${CMAKE_BINARY_DIR}/wine-dll-path "${ENVPANEL_WINE_DLL_PATH}")

# Everything in one folder on Windows: the programs beside their DLLs.
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Programs, beside their DLLs" FORCE)

# envpanel_version_resource(TARGET DESCRIPTION): the version in the file's
# properties, from the project's version.
function(envpanel_version_resource target description)
    set(ENVPANEL_RC_NAME ${target})
    set(ENVPANEL_RC_DESCRIPTION "${description}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()
