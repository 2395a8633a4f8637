# Fails when the session bus the tests use was started outside the tests' own home and
# display: the services it starts (the settings service, the accessibility bus) write to
# the home it was started in, and show on its display.
# Usage: cmake -P SessionInTestHome.cmake, in the environment scripts/run-tests.sh gives tests.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus
                        --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.DBus
                OUTPUT_VARIABLE answer ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT answer MATCHES "uint32 ([0-9]+)")
    message(FATAL_ERROR "no session bus answers (${result}): ${error}")
endif()
set(bus "${CMAKE_MATCH_1}")

# The daemon's environment, each variable one string.
file(STRINGS "/proc/${bus}/environ" environment)
set(faults "")
foreach(name HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_RUNTIME_DIR DISPLAY)
    set(seen "(unset)")
    foreach(entry IN LISTS environment)
        if(entry MATCHES "^${name}=(.*)$")
            set(seen "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(NOT DEFINED ENV{${name}} OR NOT "$ENV{${name}}" STREQUAL seen)
        list(APPEND faults "${name}: the tests' is \"$ENV{${name}}\", the bus's \"${seen}\"")
    endif()
endforeach()
if(faults)
    list(JOIN faults "\n  " lines)
    message(FATAL_ERROR "The session bus (process ${bus}) runs outside the tests' own folders:\n  ${lines}")
endif()
message(STATUS "The session bus (process ${bus}) runs in the tests' home $ENV{HOME}")
