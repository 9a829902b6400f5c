# What a user gets: the install rules, and the packages CPack makes from them
# (a Debian package from the Linux build, a zip from the Windows build).
# Only the programs are installed; test programs and benchmarks never are.
include(GNUInstallDirs)

# COLLIDE128_PROGRAMS (CMakeLists.txt) are the programs; cmake/manual.cmake
# makes their manual pages and completion.

if(WIN32)
  # The zip is unpacked and run where it lies: programs and README side by side.
  set(COLLIDE128_BIN_DIR .)
  set(COLLIDE128_DOC_DIR .)
  set(COLLIDE128_INCLUDE_DIR include)
else()
  set(COLLIDE128_BIN_DIR ${CMAKE_INSTALL_BINDIR})
  set(COLLIDE128_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
  set(COLLIDE128_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR})
  # The slice scripts keep their source layout (slurm/ beside run-slices.sh),
  # so a path from one to the other holds in both places.
  set(COLLIDE128_SCRIPT_DIR ${CMAKE_INSTALL_DATADIR}/collide128)
endif()

install(TARGETS ${COLLIDE128_PROGRAMS} RUNTIME DESTINATION ${COLLIDE128_BIN_DIR})
install(FILES README.md CHANGELOG.md DESTINATION ${COLLIDE128_DOC_DIR})
# The manual under docs/ (its pages, the reference, the measurements, the
# manual pages' sources), which the README links into.
install(DIRECTORY docs/ DESTINATION ${COLLIDE128_DOC_DIR}/docs)
# A plug-in is built against this header; the README's example beside the README.
install(FILES lib/hashes/include/collide128/hash_plugin.h DESTINATION ${COLLIDE128_INCLUDE_DIR}/collide128)
install(FILES examples/sum_mix_plugin.c DESTINATION ${COLLIDE128_DOC_DIR}/examples)

if(WIN32)
  # The licence, and the notices of what the programs link statically, as
  # text files that open where the zip is unpacked.
  install(FILES LICENSE DESTINATION ${COLLIDE128_DOC_DIR} RENAME LICENSE.txt)
  install(FILES cmake/windows/THIRD-PARTY-NOTICES.txt DESTINATION ${COLLIDE128_DOC_DIR})
  # The manual pages as text: Windows has no man.
  list(TRANSFORM COLLIDE128_MAN1_PAGES REPLACE "(.+)" "${COLLIDE128_MAN_DIR}/text/\\1.txt" OUTPUT_VARIABLE _man_text)
  list(TRANSFORM COLLIDE128_MAN3_PAGES REPLACE "(.+)" "${COLLIDE128_MAN_DIR}/text/\\1.txt" OUTPUT_VARIABLE _man3_text)
  install(FILES ${_man_text} ${_man3_text} DESTINATION ${COLLIDE128_DOC_DIR}/man)
else()
  # The slice scripts are bash: Linux only. slice-common.sh is sourced by the
  # others, slice-cpus.sh by run-slices.sh, and the build's
  # slice-constants.sh by slice-common.sh, each from beside it.
  install(PROGRAMS scripts/run-slices.sh DESTINATION ${COLLIDE128_SCRIPT_DIR})
  install(FILES scripts/slice-common.sh scripts/slice-cpus.sh ${PROJECT_BINARY_DIR}/bin/slice-constants.sh
          DESTINATION ${COLLIDE128_SCRIPT_DIR})
  install(DIRECTORY scripts/slurm/ DESTINATION ${COLLIDE128_SCRIPT_DIR}/slurm USE_SOURCE_PERMISSIONS)
  # The commands users type, on PATH beside the programs: collide_slices runs
  # a search's slices on this machine, collide_slurm submits them to Slurm.
  # Each is a relative symbolic link to its script, which resolves its own
  # path: what it sources and the job scripts stay beside it, and the
  # programs are found in PREFIX/bin from PREFIX/share/collide128/.
  set(COLLIDE128_COMMANDS collide_slices run-slices.sh collide_slurm slurm/submit.sh)
  file(RELATIVE_PATH scripts_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/collide128)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/commands)
  while(COLLIDE128_COMMANDS)
    list(POP_FRONT COLLIDE128_COMMANDS command script)
    file(CREATE_LINK ${scripts_from_bin}/${script} ${PROJECT_BINARY_DIR}/commands/${command} SYMBOLIC)
    install(PROGRAMS ${PROJECT_BINARY_DIR}/commands/${command} DESTINATION ${COLLIDE128_BIN_DIR})
  endwhile()
  # Debian's copyright file, in its machine-readable form, where Debian
  # looks for it: /usr/share/doc/collide128/copyright.
  install(FILES cmake/debian/copyright DESTINATION ${COLLIDE128_DOC_DIR})
  # The manual pages, compressed as Debian wants them, the other searchers'
  # as links to the page that names them all; and the completion, where
  # bash-completion looks for a command's.
  list(TRANSFORM COLLIDE128_MAN1_PAGES REPLACE "(.+)" "${COLLIDE128_MAN_DIR}/man1/\\1.1.gz" OUTPUT_VARIABLE _man1)
  list(TRANSFORM COLLIDE128_MAN1_LINKS REPLACE "(.+)" "${COLLIDE128_MAN_DIR}/links/\\1.1.gz" OUTPUT_VARIABLE _man1_links)
  list(TRANSFORM COLLIDE128_MAN3_PAGES REPLACE "(.+)" "${COLLIDE128_MAN_DIR}/man3/\\1.3.gz" OUTPUT_VARIABLE _man3)
  install(FILES ${_man1} ${_man1_links} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${_man3} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
  list(TRANSFORM COLLIDE128_COMPLETED_COMMANDS PREPEND ${PROJECT_BINARY_DIR}/completions/ OUTPUT_VARIABLE _completions)
  install(FILES ${PROJECT_BINARY_DIR}/completions/collide128 ${_completions}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

set(CPACK_PACKAGE_NAME collide128)
set(CPACK_PACKAGE_VENDOR collide128)
set(CPACK_PACKAGE_CONTACT "Seed e5801762 maintainers <maintainers@users.noreply.c-seed-e5801762.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "brute-force collision search for 128-bit hashes")
# The Debian control file takes it line by line as it stands: no line
# longer than Debian's 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Collision searchers for 128-bit hashes (SpookyHash V1, SpookyHash seeded
with XXH3, an AES-round hash, XXH3-128) that hash a fixed family of 2.8e15
keys into a 1.5 GiB fingerprint table, and collide_plugin, the same search
on a hash from a user's shared library. hash128 reproduces their hashes by
hand, collide_keys finds the two keys behind a collision line,
collide_report judges a search log against an ideal hash, collide_pairs
merges the keys a search samples with --pairs into every full collision and
a birthday curve, and timer runs a command and reports its times and peak
memory. collide_slices runs a search in slices on one machine,
collide_slurm on a Slurm cluster.")
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  # collide128_VERSION_ARCH.deb
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The dependencies (libxxhash0 among them) come from the libraries the
  # programs actually link, through dpkg-shlibdeps, with the lowest versions
  # that provide the symbols they use.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The changelog made from CHANGELOG.md, and the programs' last strip, in
  # CPack's staging directory (cmake/debian/pre-package.cmake reads these).
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/pre-package.cmake)
  set(CPACK_COLLIDE128_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set(CPACK_COLLIDE128_CHANGELOG_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.sh)
  set(CPACK_COLLIDE128_DOC_DIR ${COLLIDE128_DOC_DIR})
  set(CPACK_COLLIDE128_BIN_DIR ${COLLIDE128_BIN_DIR})
  set(CPACK_COLLIDE128_PROGRAMS ${COLLIDE128_PROGRAMS})
  set(CPACK_COLLIDE128_OBJCOPY ${CMAKE_OBJCOPY})
endif()
include(CPack)
