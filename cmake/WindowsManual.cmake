# The manual page as plain text beside the Windows program (ProjectTavrel.txt, CR LF line ends
# for Notepad): the same words a Linux user reads with man. Made with groff on the build machine.
# Included by Packaging.cmake for Windows builds.
find_program(TAVREL_GROFF groff REQUIRED)
set(VERSION ${PROJECT_VERSION})
set(tavrel_manual_dir ${PROJECT_BINARY_DIR}/package-docs)
file(MAKE_DIRECTORY ${tavrel_manual_dir})
configure_file(${PROJECT_SOURCE_DIR}/docs/ProjectTavrel.1 ${tavrel_manual_dir}/ProjectTavrel.1
               @ONLY)
add_custom_command(
  OUTPUT ${tavrel_manual_dir}/ProjectTavrel.txt
  COMMAND ${CMAKE_COMMAND} -DGROFF=${TAVREL_GROFF} -DIN=${tavrel_manual_dir}/ProjectTavrel.1
          -DOUT=${tavrel_manual_dir}/ProjectTavrel.txt -P ${CMAKE_CURRENT_LIST_DIR}/ManualText.cmake
  DEPENDS ${tavrel_manual_dir}/ProjectTavrel.1 ${CMAKE_CURRENT_LIST_DIR}/ManualText.cmake
  VERBATIM)
add_custom_target(tavrel_manual_text ALL DEPENDS ${tavrel_manual_dir}/ProjectTavrel.txt)
install(FILES ${tavrel_manual_dir}/ProjectTavrel.txt DESTINATION .)
