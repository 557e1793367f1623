# mirel_add_library(name SOURCES ... [HEADERS ...] [EXCEPT ...] PUBLIC ... PRIVATE ...):
# one library per subsystem folder. PUBLIC names what the library's own headers
# show (their types reach every user of the library); PRIVATE what only its
# sources use. Headers are included by their folder ("engine/Value.h"), and a
# target reaches only the headers of the libraries it links: each library's
# public include folder is build/include/<library>/, holding links to its own
# headers under their folder's name (build/include/mirel_engine/engine/Value.h).
# A library's headers are the .h files of its folder, found again at every build
# (a new header appears by itself), but those EXCEPT names; a library that
# shares its folder with another lists its own as HEADERS. Which folder may
# include which is the README's table "Folder dependencies", and which library
# each target's includes reach is compared with its links: the test include_graph.
function(mirel_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;EXCEPT;PUBLIC;PRIVATE" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "mirel_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS} "
                            "(SOURCES, HEADERS, EXCEPT, PUBLIC, PRIVATE)")
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_HEADERS)
        set(headers ${ARG_HEADERS})
    else()
        file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
        if(ARG_EXCEPT)
            list(REMOVE_ITEM headers ${ARG_EXCEPT})
        endif()
    endif()
    # The links are made again at every configure, so that a header removed or
    # moved to another library leaves nothing behind.
    set(public ${CMAKE_BINARY_DIR}/include/${name})
    file(REMOVE_RECURSE ${public})
    file(MAKE_DIRECTORY ${public}/${folder})
    foreach(header ${headers})
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
            message(FATAL_ERROR "mirel_add_library(${name}): no header ${folder}/${header}")
        endif()
        file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${public}/${folder}/${header} SYMBOLIC)
    endforeach()
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${public}>)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    list(TRANSFORM headers PREPEND ${folder}/)
    set_property(GLOBAL APPEND PROPERTY MIREL_LIBRARY_HEADERS ${headers})
endfunction()

# Every header of src/ belongs to one library: a header no library names could be
# included by none. Called once every library is declared.
function(mirel_check_headers)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*.h)
    list(FILTER all EXCLUDE REGEX "/tools/")
    get_property(owned GLOBAL PROPERTY MIREL_LIBRARY_HEADERS)
    list(REMOVE_ITEM all ${owned})
    if(all)
        message(FATAL_ERROR "Headers of no library (mirel_add_library HEADERS or EXCEPT): ${all}")
    endif()
    list(LENGTH owned count)
    list(REMOVE_DUPLICATES owned)
    list(LENGTH owned unique)
    if(NOT count EQUAL unique)
        message(FATAL_ERROR "A header belongs to two libraries (mirel_add_library HEADERS or EXCEPT)")
    endif()
endfunction()

# mirel_add_gtest(name SOURCES ... DEPENDS ...): one GoogleTest binary per area,
# cases found by gtest_discover_tests and run on Qt's offscreen platform.
function(mirel_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock mirel_testsupport)
    target_compile_definitions(${name} PRIVATE
        MIREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" MIREL_BIN_DIR="${MIREL_BIN_DIR}")
    gtest_discover_tests(${name}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
endfunction()

# mirel_add_qtest(name SOURCES ... DEPENDS ...): a Qt Test executable for a window.
function(mirel_add_qtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} Qt6::Test)
    target_compile_definitions(${name} PRIVATE
        MIREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" MIREL_BIN_DIR="${MIREL_BIN_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
