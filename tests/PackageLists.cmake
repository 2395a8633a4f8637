# Fails when the run command's packages hold a terminal or a tool of the tests, or when the
# test command's packages miss one that the tests drive.
# Usage: cmake -DSOURCE_DIR=<repository root> -P PackageLists.cmake
cmake_minimum_required(VERSION 3.25)
#
# What the tests, their scripts and the builds of tests and benchmarks use, by the name
# they use it under, with the package that brings it. Tools of the tests only: none may be
# in the run command's list.
set(test_tools
    xterm=xterm
    xfce4-terminal=xfce4-terminal
    qterminal=qterminal
    /usr/libexec/gnome-terminal-server=gnome-terminal
    gnome-terminal=gnome-terminal
    konsole=konsole
    mate-terminal=mate-terminal
    stterm=stterm
    urxvt=rxvt-unicode
    lxterminal=lxterminal
    terminator=terminator
    kitty=kitty
    tilix=tilix
    alacritty=alacritty
    geany=geany
    mousepad=mousepad
    gdbus=libglib2.0-bin
    xclip=xclip
    setxkbmap=x11-xkb-utils
    trayer=trayer
    Xvfb=xvfb
    xvfb-run=xauth
    openbox=openbox
    dbus-daemon=dbus
    dbus-launch=dbus-x11
    gnome-keyring-daemon=gnome-keyring
    clang-format=clang-format
    benchmark=libbenchmark-dev
    gtk+-3.0=libgtk-3-dev
    xfixes=libxfixes-dev)
# What the tests start that every Debian has ("-"), or that the app itself needs too.
set(shared
    sh=-
    bash=-
    perl=-
    glib-compile-schemas=libglib2.0-dev)

function(read_list command out)
    execute_process(COMMAND bash "${SOURCE_DIR}/scripts/install-deps.sh" ${command} --list
                    OUTPUT_VARIABLE text RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR text STREQUAL "")
        message(FATAL_ERROR "install-deps.sh ${command} --list failed (${result})")
    endif()
    string(STRIP "${text}" text)
    string(REPLACE "\n" ";" packages "${text}")
    set(${out} "${packages}" PARENT_SCOPE)
endfunction()

read_list(run run_list)
read_list(test test_list)

# The test command's list is the run command's and a part of its own; a package in both
# parts would be left behind in one when the other drops it.
set(faults "")
set(seen "")
foreach(package IN LISTS test_list)
    if(package IN_LIST seen)
        list(APPEND faults "${package}: twice in the test command's list (in the run part too?)")
    endif()
    list(APPEND seen "${package}")
endforeach()

# Every program the test sources start by name, and every library the test and benchmark
# builds look for, must be named above.
set(used "")
file(GLOB_RECURSE sources "${SOURCE_DIR}/tests/*.cpp" "${SOURCE_DIR}/tests/*.h" "${SOURCE_DIR}/tests/*.c")
foreach(source IN LISTS sources)
    file(READ "${source}" text)
    string(REGEX MATCHALL "(\\.start|startProgram|startDetached|QProcess::execute|findExecutable)\\([ \t\r\n]*QStringLiteral\\(\"[^\" ]+\"\\)"
           starts "${text}")
    foreach(start IN LISTS starts)
        string(REGEX REPLACE ".*QStringLiteral\\(\"([^\" ]+)\"\\)$" "\\1" program "${start}")
        list(APPEND used "${program}")
    endforeach()
endforeach()
file(GLOB_RECURSE builds "${SOURCE_DIR}/tests/CMakeLists.txt" "${SOURCE_DIR}/bench/CMakeLists.txt")
foreach(build IN LISTS builds)
    file(STRINGS "${build}" lines REGEX "^[ \t]*(pkg_check_modules|find_package)\\(")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*(pkg_check_modules|find_package)\\(([^)]*)\\).*" "\\2" words "${line}")
        string(REGEX REPLACE "[ \t]+" ";" words "${words}")
        if(line MATCHES "pkg_check_modules")
            list(REMOVE_AT words 0)
        endif()
        list(REMOVE_ITEM words REQUIRED IMPORTED_TARGET QUIET)
        list(APPEND used ${words})
    endforeach()
endforeach()
list(REMOVE_DUPLICATES used)
set(named "")
foreach(entry IN LISTS test_tools shared)
    string(REGEX REPLACE "=.*" "" name "${entry}")
    list(APPEND named "${name}")
endforeach()
foreach(name IN LISTS used)
    if(NOT name IN_LIST named)
        list(APPEND faults "${name}: used by the tests, but PackageLists.cmake names no package for it")
    endif()
endforeach()

foreach(entry IN LISTS test_tools shared)
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE ".*=" "" package "${entry}")
    if(NOT package STREQUAL "-" AND NOT package IN_LIST test_list)
        list(APPEND faults "${package}: the tests use ${name}, but the test command's list misses it")
    endif()
endforeach()
foreach(entry IN LISTS test_tools)
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE ".*=" "" package "${entry}")
    if(package IN_LIST run_list)
        list(APPEND faults "${package}: a tool of the tests (${name}), in the run command's list")
    endif()
endforeach()

# A terminal not named above is told by what its package provides; the run command's
# packages are installed wherever the tests are built.
execute_process(COMMAND dpkg-query -W "-f=\${Package} \${Provides}\n" ${run_list}
                OUTPUT_VARIABLE provided ERROR_VARIABLE missing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    list(APPEND faults "dpkg-query could not read the run command's packages: ${missing}")
endif()
string(REGEX MATCHALL "[^\n]*x-terminal-emulator[^\n]*" terminals "${provided}")
foreach(terminal IN LISTS terminals)
    string(REGEX REPLACE " .*" "" package "${terminal}")
    list(APPEND faults "${package}: a terminal emulator, in the run command's list")
endforeach()

if(faults)
    list(JOIN faults "\n  " lines)
    message(FATAL_ERROR "The package lists of scripts/install-deps.sh:\n  ${lines}")
endif()
list(LENGTH run_list run_count)
list(LENGTH test_list test_count)
list(LENGTH used used_count)
message(STATUS "run: ${run_count} packages, no terminal or test tool; test: ${test_count} packages, "
               "covering the ${used_count} programs and libraries the tests use")
