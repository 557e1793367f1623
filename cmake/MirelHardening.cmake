# The installed programs are built with the hardening Debian builds its own
# packages with, as dpkg-buildflags gives it (DEB_BUILD_MAINT_OPTIONS
# hardening=+all): -D_FORTIFY_SOURCE=2, -fstack-protector-strong, format
# checks, read-only relocations bound at start (-z relro -z now); PIE is
# Debian's compiler default. -O and -g stay the build type's. Included from
# src/: the libraries and programs of src/ get the flags, the tests and tools
# built beside them do not need them. Not with the sanitizers or the fuzzers,
# whose instrumentation replaces it.
option(MIREL_HARDENING "Build the programs with the hardening flags of dpkg-buildflags" ON)
if(MIREL_HARDENING AND NOT MIREL_SANITIZE AND NOT MIREL_BUILD_FUZZ)
    find_program(MIREL_DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT MIREL_DPKG_BUILDFLAGS)
        message(FATAL_ERROR "MIREL_HARDENING needs dpkg-buildflags (package dpkg-dev; scripts/install-deps.sh); "
                            "or configure with -DMIREL_HARDENING=OFF")
    endif()
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${MIREL_DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        # Optimisation, debug information and path mapping are the build type's.
        list(FILTER flags EXCLUDE REGEX "^-O|^-g|^-ffile-prefix-map=|^-fdebug-prefix-map=")
        set(MIREL_HARDENING_${kind} ${flags})
    endforeach()
    add_compile_options(${MIREL_HARDENING_CPPFLAGS} ${MIREL_HARDENING_CXXFLAGS})
    add_link_options(${MIREL_HARDENING_LDFLAGS})
    message(STATUS "Hardening: ${MIREL_HARDENING_CPPFLAGS} ${MIREL_HARDENING_CXXFLAGS} ${MIREL_HARDENING_LDFLAGS}")
endif()
