# What every Windows program file carries: the icon, the version resource and
# a manifest, from the one template src/lib/windows/keyloom.rc.in. The file
# that ships is stripped; its symbols stay beside it as NAME.exe.debug (linked
# by .gnu_debuglink), for reading crash reports.
#   keyloom_windows_program(TARGET DESCRIPTION MANIFEST)
function(keyloom_windows_program target description manifest)
  set(KEYLOOM_ICON_ICO ${PROJECT_SOURCE_DIR}/icons/icon.ico)
  set(KEYLOOM_MANIFEST ${manifest})
  set(KEYLOOM_FILE_DESCRIPTION "${description}")
  set(KEYLOOM_ORIGINAL_FILENAME ${target}.exe)
  configure_file(${PROJECT_SOURCE_DIR}/src/lib/windows/keyloom.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY
               OBJECT_DEPENDS ${manifest} ${KEYLOOM_ICON_ICO})
  if(CMAKE_OBJCOPY)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
              $<TARGET_FILE_NAME:${target}>.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-all
              --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endif()
endfunction()
