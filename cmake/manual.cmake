# The manual: the manual pages of docs/man/, made at build time into the form
# each platform reads (gzip -9n for man on Linux; plain text for the Windows
# zip, which has no man), and the bash completion of every command. The
# install rules of both, and of the manual's pages under docs/, are in
# cmake/packaging.cmake.
find_program(COLLIDE128_GROFF groff REQUIRED)
find_program(COLLIDE128_GZIP gzip REQUIRED)

# One source for the four searchers (collide_spooky.1 names them all); every
# other page is named after its command.
set(COLLIDE128_MAN_SEARCHER_PAGE collide_spooky)
set(COLLIDE128_MAN1_PAGES ${COLLIDE128_MAN_SEARCHER_PAGE} collide_plugin hash128 collide_keys collide_report
    collide_pairs timer collide_slices collide_slurm)
set(COLLIDE128_MAN3_PAGES collide128_plugin)
set(COLLIDE128_MAN_DIR ${PROJECT_BINARY_DIR}/man)

set(_man_outputs)
foreach(_section 1 3)
  foreach(_page IN LISTS COLLIDE128_MAN${_section}_PAGES)
    set(_source ${PROJECT_SOURCE_DIR}/docs/man/${_page}.${_section})
    if(WIN32)
      set(_output ${COLLIDE128_MAN_DIR}/text/${_page}.txt)
      # Plain ASCII, no overstrike or escape sequences: it reads in Notepad.
      add_custom_command(OUTPUT ${_output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${COLLIDE128_MAN_DIR}/text
        COMMAND ${COLLIDE128_GROFF} -man -Tascii -P-cbou -ww ${_source} > ${_output}
        DEPENDS ${_source} VERBATIM)
    else()
      set(_output ${COLLIDE128_MAN_DIR}/man${_section}/${_page}.${_section}.gz)
      # -n: no time stamp, so that the same source gives the same package.
      add_custom_command(OUTPUT ${_output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${COLLIDE128_MAN_DIR}/man${_section}
        COMMAND ${COLLIDE128_GZIP} -9n -c ${_source} > ${_output}
        DEPENDS ${_source} VERBATIM)
    endif()
    list(APPEND _man_outputs ${_output})
  endforeach()
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${_man_outputs})

if(NOT WIN32)
  # The other searchers' pages are links to the one page that names them all.
  set(COLLIDE128_MAN1_LINKS ${COLLIDE128_SEARCHERS})
  list(REMOVE_ITEM COLLIDE128_MAN1_LINKS ${COLLIDE128_MAN_SEARCHER_PAGE})
  file(MAKE_DIRECTORY ${COLLIDE128_MAN_DIR}/links)
  foreach(_searcher IN LISTS COLLIDE128_MAN1_LINKS)
    file(CREATE_LINK ${COLLIDE128_MAN_SEARCHER_PAGE}.1.gz ${COLLIDE128_MAN_DIR}/links/${_searcher}.1.gz SYMBOLIC)
  endforeach()

  # bash-completion loads a command's completion from the file named after
  # it: one file, collide128, and a link by each command's name.
  set(COLLIDE128_COMPLETED_COMMANDS ${COLLIDE128_PROGRAMS} collide_slices collide_slurm)
  list(JOIN COLLIDE128_COMPLETED_COMMANDS " " COLLIDE128_COMPLETED_COMMANDS_SPACED)
  configure_file(${PROJECT_SOURCE_DIR}/scripts/bash-completion/collide128.in
                 ${PROJECT_BINARY_DIR}/completions/collide128 @ONLY)
  foreach(_command IN LISTS COLLIDE128_COMPLETED_COMMANDS)
    file(CREATE_LINK collide128 ${PROJECT_BINARY_DIR}/completions/${_command} SYMBOLIC)
  endforeach()
endif()
