# Debian package of the two programs: `cpack -G DEB` in the build directory.
# It holds what `cmake --install` puts under the prefix, that is the two
# executables, their manual pages and the sample configuration file; the
# static libraries and headers of the build have no install rules and stay
# out.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kemptcpp")
set(CPACK_PACKAGE_VENDOR "kemptcpp maintainers")
set(CPACK_PACKAGE_CONTACT "Seed e3b8775f maintainers <maintainers@users.noreply.c-seed-e3b8775f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "C++ source pretty-printer and line-end converter")
set(CPACK_PACKAGE_DESCRIPTION
"kemptcpp re-indents C++ source by brace depth, aligns comments at fixed
columns, puts opening braces on their own line or on the code line, and puts
a fixed number of empty lines after each function.
crlfix rewrites CR LF and mixed line ends as newlines.")
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
# The library dependencies come from the executables themselves when the
# tool for that is there (dpkg-dev); otherwise the C and C++ runtimes that
# every build of these programs needs.
find_program(KEMPT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KEMPT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# A source package must not pick up build trees or the repository itself.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/out/")

include(CPack)
