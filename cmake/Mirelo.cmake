# mirelo_add_test(<name> SOURCES ... LIBS ... [PLATFORM offscreen|xcb|minimal] [LABELS ...] [TIMEOUT s])
# Every test runs with its own HOME and XDG folders so nothing touches the
# developer's real data; the keyring's D-Bus session is inherited.
function(mirelo_add_test name)
    cmake_parse_arguments(T "" "PLATFORM;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_PLATFORM)
        set(T_PLATFORM offscreen)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(${name} PRIVATE MIRELO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    add_test(NAME ${name} COMMAND ${name})
    set(home "${CMAKE_BINARY_DIR}/testhome/${name}")
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=${T_PLATFORM};MIRELO_TEST_HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache;XDG_DATA_HOME=${home}/data;QT_LOGGING_RULES=qt.qpa.*=false")
endfunction()

# mirelo_library(<name> [DIR dir] [EXCLUDE file...]) collects the .h/.cpp files of a source
# folder (not its subfolders) into a static library.
function(mirelo_library name)
    cmake_parse_arguments(L "" "DIR" "EXCLUDE" ${ARGN})
    if(NOT L_DIR)
        set(L_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${L_DIR}/*.cpp ${L_DIR}/*.h ${L_DIR}/*.qrc)
    foreach(ex ${L_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "/${ex}$")
    endforeach()
    set(impl ${sources})
    list(FILTER impl INCLUDE REGEX "\\.cpp$")
    if(impl)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${L_DIR})
    else()
        # Nothing to compile yet: a header-only placeholder keeps dependants linking.
        add_library(${name} INTERFACE ${sources})
        target_include_directories(${name} INTERFACE ${L_DIR})
    endif()
endfunction()

# Links dependencies with the keyword that fits the library's type, so a
# placeholder (header-only) library links like a real one.
function(mirelo_link name)
    get_target_property(type ${name} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_link_libraries(${name} INTERFACE ${ARGN})
    else()
        target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
endfunction()
