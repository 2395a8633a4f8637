# tovarine_add_test(<name> SOURCES <files...> [LIBRARIES <libs...>] [LABELS x11|keyring ...])
#
# One QTest executable registered as one ctest. Tests labelled x11 run against the
# Xvfb display the test script starts; all others use the offscreen platform.
# Tests labelled keyring need the private Secret Service the test script starts.
# A program's time limit only catches a hang: the longest programs take minutes when
# the machine is busy or small (the whole-program tests passed 20 minutes beside two
# suites and twice as many busy loops as cores), so the limit is far above any run seen.
set(TOVARINE_TEST_TIMEOUT 3600)
# The toolkit's own limit on one test function (5 minutes by default) is raised: a
# function of many whole-program rows takes that long on a busy machine. It stays
# below the program's limit, so a hang still prints its stacks.
set(TOVARINE_TEST_FUNCTION_TIMEOUT_MS 1000000)

function(tovarine_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE TovarineCore HostKit TovarineTestSupport Qt6::Test ${ARG_LIBRARIES})
    tovarine_set_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})

    set(env "TOVARINE_TEST=1" "QTEST_FUNCTION_TIMEOUT=${TOVARINE_TEST_FUNCTION_TIMEOUT_MS}")
    if(NOT "x11" IN_LIST ARG_LABELS)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${TOVARINE_TEST_TIMEOUT})
    if(ARG_LABELS)
        # One keyring and one display serve every test: serialize the users of each.
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" RESOURCE_LOCK "${ARG_LABELS}")
    endif()
endfunction()

# tovarine_add_widget_test(<name> SOURCES <files...> [LIBRARIES <libs...>] [LABELS x11 ...])
#
# A test of the application's views: as tovarine_add_test, linked with the view library.
# Each test has a folder of its own under the build tree for the images it renders,
# named to it in TOVARINE_TEST_OUTPUT_DIR (support/WidgetTesting.h writes there).
function(tovarine_add_widget_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    set(output "${CMAKE_BINARY_DIR}/test-output/${name}")
    file(MAKE_DIRECTORY "${output}")
    tovarine_add_test(${name} SOURCES ${ARG_SOURCES} LIBRARIES TovarineUI ${ARG_LIBRARIES} LABELS ${ARG_LABELS})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TOVARINE_TEST_OUTPUT_DIR=${output}")
endfunction()

# tovarine_test_under_gnome_keys(<name>)
#
# Registers the test <name> a second time, as <name>GnomeKeys, under the key scheme the
# toolkit takes on the GTK desktops (GNOME, Xfce, Cinnamon, MATE), where Return presses
# the focused button. For the X tests of windows, dialogs and keys; call it once the
# test's own environment is complete.
function(tovarine_test_under_gnome_keys name)
    foreach(property ENVIRONMENT LABELS RESOURCE_LOCK TIMEOUT)
        get_test_property(${name} ${property} value)
        set(${property} "${value}")
    endforeach()
    add_test(NAME ${name}GnomeKeys COMMAND ${name})
    list(APPEND ENVIRONMENT "XDG_CURRENT_DESKTOP=GNOME")
    set_tests_properties(${name}GnomeKeys PROPERTIES ENVIRONMENT "${ENVIRONMENT}" LABELS "${LABELS};gnome-keys"
        RESOURCE_LOCK "${RESOURCE_LOCK}" TIMEOUT ${TIMEOUT})
endfunction()
