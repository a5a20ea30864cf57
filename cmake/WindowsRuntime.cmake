# What a Windows build's programs need beside them to start: the DLLs of their libraries, the
# compiler's runtime DLLs and the Qt plugins. The install rules put the same files in the zip.

# Qt plugin targets and the folder each goes in. The offscreen platform serves the tests and
# unattended runs; the zip carries it too, so that headless runs work from it.
set(TAVREL_QT_PLUGINS
    QWindowsIntegrationPlugin:platforms
    QOffscreenIntegrationPlugin:platforms
    QWindowsVistaStylePlugin:styles)

# The compiler's runtime DLLs are no imported targets, so TARGET_RUNTIME_DLLS misses them.
set(TAVREL_COMPILER_RUNTIME_DLLS)
if(MINGW)
  foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
      list(APPEND TAVREL_COMPILER_RUNTIME_DLLS ${path})
    else()
      message(WARNING "MinGW runtime ${dll} not found; programs will not start without it")
    endif()
  endforeach()
endif()

# Every program of the build lands in one folder (see the top level); one target copies what
# they need into it, once, rather than each program's build racing to copy the same files.
set(copies
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_RUNTIME_DLLS:ProjectTavrel>
          ${TAVREL_COMPILER_RUNTIME_DLLS} ${PROJECT_BINARY_DIR})
foreach(plugin_and_dir IN LISTS TAVREL_QT_PLUGINS)
  string(REPLACE ":" ";" plugin_and_dir ${plugin_and_dir})
  list(GET plugin_and_dir 0 plugin)
  list(GET plugin_and_dir 1 dir)
  if(TARGET Qt6::${plugin})
    list(APPEND copies
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/${dir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::${plugin}>
              ${PROJECT_BINARY_DIR}/${dir})
  else()
    message(WARNING "Qt plugin ${plugin} not found")
  endif()
endforeach()
add_custom_target(tavrel_windows_runtime ALL ${copies} COMMAND_EXPAND_LISTS
  COMMENT "Copying the DLLs and Qt plugins beside the programs")
