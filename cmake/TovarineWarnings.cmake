# Warnings apply to our own targets only; third-party headers come in as system includes.
function(tovarine_set_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor -Wformat=2)
    if(TOVARINE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
        # GCC 12 flags members of std::optional copied inline as maybe-uninitialized once it
        # optimises (false positives in the standard library's own code): shown, not fatal.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
        endif()
    endif()
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS)
endfunction()
