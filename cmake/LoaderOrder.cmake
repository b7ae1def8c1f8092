# At start the dynamic loader looks up each symbol the libraries import along
# the program's libraries in the order they are named. Most are defined in the
# C++ runtime, the C library and the Qt libraries the program itself uses:
# named first, they are found sooner (a one-shot read 0.3 M fewer instructions,
# the window 1 M). The sanitizers' runtime must stay first, and a Windows
# program binds its imports by DLL name, so both are left as they are.
# Usage: envpanel_libraries_first(TARGET Qt6::Core [Qt6::Gui ...])
function(envpanel_libraries_first target)
    if(WIN32 OR ENVPANEL_SANITIZE)
        return()
    endif()
    set(qt)
    foreach(library IN LISTS ARGN)
        list(APPEND qt "$<TARGET_FILE:${library}>")
    endforeach()
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed"
                        -lstdc++ -l:libc.so.6 ${qt} "LINKER:--pop-state")
endfunction()
