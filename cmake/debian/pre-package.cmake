# Run by CPack once it has installed the files into its staging directory,
# before it packs them (CPACK_PRE_BUILD_SCRIPTS): what only the Debian package
# holds, and what Debian expects of its files, beyond the install rules that
# `cmake --install` shares.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc_dir "${root}/${CPACK_COLLIDE128_DOC_DIR}")

# The changelog of a native Debian package is changelog.gz, in Debian's own
# format, compressed with gzip -9 and without a time stamp (-n) so that the
# same tree gives the same package.
execute_process(
  COMMAND bash "${CPACK_COLLIDE128_CHANGELOG_SCRIPT}" "${CPACK_COLLIDE128_CHANGELOG}"
          "${CPACK_PACKAGE_NAME}" "${CPACK_PACKAGE_VERSION}" "${CPACK_PACKAGE_CONTACT}"
  OUTPUT_FILE "${doc_dir}/changelog"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "no Debian changelog from ${CPACK_COLLIDE128_CHANGELOG} (status ${status})")
endif()
execute_process(COMMAND gzip -9nf "${doc_dir}/changelog" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of ${doc_dir}/changelog failed (status ${status})")
endif()

# CPack's strip keeps the compiler's .comment section, which Debian's own
# packages drop.
foreach(program IN LISTS CPACK_COLLIDE128_PROGRAMS)
  set(path "${root}/${CPACK_COLLIDE128_BIN_DIR}/${program}")
  execute_process(COMMAND "${CPACK_COLLIDE128_OBJCOPY}" --remove-section=.comment "${path}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy --remove-section=.comment ${path} failed (status ${status})")
  endif()
endforeach()
