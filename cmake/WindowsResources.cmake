# What every Windows program file carries: the icon, the version resource and
# a manifest, from the one template src/lib/windows/keyloom.rc.in. The file
# that ships is stripped; its symbols stay beside it as NAME.exe.debug (linked
# by .gnu_debuglink), for reading crash reports.
#   keyloom_windows_program(TARGET DESCRIPTION MANIFEST)
#
# A release signs every program and the installer with Authenticode
# (scripts/sign-windows.sh) when KEYLOOM_SIGN_CERT is set: the certificate, its
# password and the timestamp server are given at release time, never
# committed (docs/WINDOWS.md). Unset, nothing is signed.
set(KEYLOOM_SIGN_CERT "" CACHE FILEPATH
    "Authenticode certificate: a PKCS#12 file, or a PEM chain with KEYLOOM_SIGN_KEY (release only)")
set(KEYLOOM_SIGN_KEY "" CACHE FILEPATH "The PEM certificate's private key (release only)")
set(KEYLOOM_SIGN_PASSWORD_FILE "" CACHE FILEPATH
    "A file whose first line is the certificate's or key's password (release only)")
set(KEYLOOM_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp server for the signatures")
set(KEYLOOM_SIGN_COMMAND "")
if(KEYLOOM_SIGN_CERT)
  set(KEYLOOM_SIGN_COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/sign-windows.sh
      --cert ${KEYLOOM_SIGN_CERT} --url ${KEYLOOM_HOMEPAGE_URL})
  if(KEYLOOM_SIGN_KEY)
    list(APPEND KEYLOOM_SIGN_COMMAND --key ${KEYLOOM_SIGN_KEY})
  endif()
  if(KEYLOOM_SIGN_PASSWORD_FILE)
    list(APPEND KEYLOOM_SIGN_COMMAND --password-file ${KEYLOOM_SIGN_PASSWORD_FILE})
  endif()
  if(KEYLOOM_SIGN_TIMESTAMP_URL)
    list(APPEND KEYLOOM_SIGN_COMMAND --timestamp ${KEYLOOM_SIGN_TIMESTAMP_URL})
  endif()
endif()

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
  if(KEYLOOM_SIGN_COMMAND)  # after stripping, which would break the signature
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${KEYLOOM_SIGN_COMMAND} $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()
