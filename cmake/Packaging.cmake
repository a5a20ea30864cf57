# Install layout and packages: a .deb from a Linux build, a zip from a Windows build.
include(GNUInstallDirs)

if(WIN32)
  # Operators unzip one folder: the program with its DLLs and Qt plugins beside it (the list is
  # in WindowsRuntime.cmake, which fills the build folder the same way).
  install(TARGETS ProjectTavrel RUNTIME DESTINATION .)
  install(FILES $<TARGET_RUNTIME_DLLS:ProjectTavrel> ${TAVREL_COMPILER_RUNTIME_DLLS}
          DESTINATION .)
  foreach(plugin_and_dir IN LISTS TAVREL_QT_PLUGINS)
    string(REPLACE ":" ";" plugin_and_dir ${plugin_and_dir})
    list(GET plugin_and_dir 0 plugin)
    list(GET plugin_and_dir 1 dir)
    if(TARGET Qt6::${plugin})
      install(FILES $<TARGET_FILE:Qt6::${plugin}> DESTINATION ${dir})
    endif()
  endforeach()
  # Only targets are stripped by an install that strips (cpack's, through CPACK_STRIP_FILES):
  # the DLLs copied in are stripped here.
  if(CMAKE_STRIP)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
        foreach(dll IN LISTS dlls)
          execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\"
                          COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
      endif()")
  endif()
else()
  install(TARGETS ProjectTavrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS tavrel_program RUNTIME DESTINATION ${TAVREL_PROGRAM_DIR})
  foreach(size IN ITEMS 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/app/resources/icon-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME projecttavrel.png)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/app/resources/projecttavrel.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# Debian wants a name and a mail address: "Name <address>".
set(TAVREL_PACKAGE_CONTACT "ProjectTavrel maintainers <maintainers@projecttavrel.example.org>"
    CACHE STRING "Maintainer named in the packages, as \"Name <address>\"")
# Build folders configured before the contact had an address keep the old default: renew it.
if(TAVREL_PACKAGE_CONTACT STREQUAL "ProjectTavrel maintainers")
  set_property(CACHE TAVREL_PACKAGE_CONTACT PROPERTY VALUE
               "ProjectTavrel maintainers <maintainers@projecttavrel.example.org>")
endif()
if(NOT TAVREL_PACKAGE_CONTACT MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "TAVREL_PACKAGE_CONTACT must read \"Name <address>\", "
                      "not \"${TAVREL_PACKAGE_CONTACT}\"")
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsManual.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake)
endif()

set(CPACK_PACKAGE_NAME projecttavrel)
set(CPACK_PACKAGE_VENDOR "ProjectTavrel")
set(CPACK_PACKAGE_CONTACT "${TAVREL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Pushes one data file or one notification to a web endpoint, unattended")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Started with a URL, a message and a file (or NOFILE), it shows its window,\n"
    "performs the transfer, records the server's answer in a daily log and a\n"
    "results file, and closes itself. Meant to be scheduled to push nightly\n"
    "exports to web APIs.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ProjectTavrel-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  # dpkg-shlibdeps reads the program's libraries and names the packages that provide them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
