# What a Debian package carries beside the program: the manual page, the changelog and the
# copyright file, all under /usr/share, the first two compressed as Debian's policy asks.
# Included by Packaging.cmake for Linux builds.

set(tavrel_doc_dir ${PROJECT_BINARY_DIR}/package-docs)
file(MAKE_DIRECTORY ${tavrel_doc_dir})
find_program(TAVREL_GZIP gzip REQUIRED)

# The manual page, with the version the build carries.
set(VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/docs/ProjectTavrel.1 ${tavrel_doc_dir}/ProjectTavrel.1 @ONLY)

# The Debian changelog: the section of CHANGELOG.md for this version (or, before a release,
# the unreleased one), its "### Added" headings as lines and its items as entries.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md tavrel_changelog_lines ENCODING UTF-8)
set(tavrel_section "")
set(tavrel_section_date "")
set(tavrel_in_section OFF)
foreach(wanted IN ITEMS "[${PROJECT_VERSION}]" "[Unreleased]")
  foreach(line IN LISTS tavrel_changelog_lines)
    if(line MATCHES "^## ")
      string(FIND "${line}" "## ${wanted}" at)
      if(at EQUAL 0)
        set(tavrel_in_section ON)
        if(line MATCHES " - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
          set(tavrel_section_date ${CMAKE_MATCH_1})
        endif()
        continue()
      else()
        set(tavrel_in_section OFF)
      endif()
    endif()
    if(NOT tavrel_in_section OR line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^### (.*)$")
      string(APPEND tavrel_section "\n  ${CMAKE_MATCH_1}:\n")
    elseif(line MATCHES "^- (.*)$")
      string(APPEND tavrel_section "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND tavrel_section "    ${CMAKE_MATCH_1}\n")
    else()
      string(APPEND tavrel_section "  ${line}\n")
    endif()
  endforeach()
  if(NOT tavrel_section STREQUAL "")
    break()
  endif()
endforeach()
if(tavrel_section STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md has no section for ${PROJECT_VERSION} nor an unreleased one")
endif()
# The entry's date: the release's own, or for unreleased work the build's (SOURCE_DATE_EPOCH
# when set), in the form Debian's changelog wants.
if(tavrel_section_date)
  execute_process(COMMAND date -u -R -d "${tavrel_section_date} 00:00:00"
                  OUTPUT_VARIABLE tavrel_changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
else()
  string(TIMESTAMP tavrel_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
string(STRIP "${tavrel_section}" tavrel_section)
file(WRITE ${tavrel_doc_dir}/changelog
     "projecttavrel (${PROJECT_VERSION}) unstable; urgency=medium\n\n  ${tavrel_section}\n\n"
     " -- ${TAVREL_PACKAGE_CONTACT}  ${tavrel_changelog_date}\n")

configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${tavrel_doc_dir}/copyright
               @ONLY)

# gzip -n: no name or time stamp inside, so the same sources give the same package.
foreach(doc IN ITEMS ProjectTavrel.1 changelog)
  add_custom_command(OUTPUT ${tavrel_doc_dir}/${doc}.gz
                     COMMAND ${TAVREL_GZIP} -9nkf ${tavrel_doc_dir}/${doc}
                     DEPENDS ${tavrel_doc_dir}/${doc}
                     VERBATIM)
endforeach()
add_custom_target(tavrel_package_docs ALL
                  DEPENDS ${tavrel_doc_dir}/ProjectTavrel.1.gz ${tavrel_doc_dir}/changelog.gz)

install(FILES ${tavrel_doc_dir}/ProjectTavrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${tavrel_doc_dir}/changelog.gz ${tavrel_doc_dir}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/projecttavrel)
