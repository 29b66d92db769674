# Deployment values. They live here and nowhere else: every part of the
# program (engine, page, updater) reads them from the one generated source.
set(KEYLOOM_RELAY_ORIGIN "https://api.lumox.dev" CACHE STRING
    "Scheme and host of the relay's API (no trailing slash)")
set(KEYLOOM_KEY_PREFIX "sk-" CACHE STRING
    "Fixed prefix of the relay's API keys: two lower-case letters and a hyphen")
set(KEYLOOM_SCHEMA_URL "https://opencode.ai/config.json" CACHE STRING
    "Address of OpenCode's published configuration schema")
set(KEYLOOM_UPDATE_ENDPOINT_MAIN "https://update.lumox.dev/manager/opencode/latest.json" CACHE STRING
    "First update endpoint (the maker's main update host)")
set(KEYLOOM_UPDATE_ENDPOINT_SECOND "https://update2.lumox.dev/manager/opencode/latest.json" CACHE STRING
    "Second update endpoint")
set(KEYLOOM_UPDATE_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQkIxNTI4REVGNzVFNzJFMApSV1RnY2w3MzNpZ1Z1MytiaGMxS1duemVRcWFNK0RIbGU2R0xpNFJFTTRzU0JOWlNicUt3bWo5Rgo=" CACHE STRING
    "Base64 of the minisign public-key file that release signatures are checked against")

if(NOT KEYLOOM_KEY_PREFIX MATCHES "^[a-z][a-z]-$")
  message(FATAL_ERROR "KEYLOOM_KEY_PREFIX must be two lower-case letters and a hyphen, got '${KEYLOOM_KEY_PREFIX}'")
endif()
if(NOT KEYLOOM_RELAY_ORIGIN MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "KEYLOOM_RELAY_ORIGIN must be https://HOST without a path, got '${KEYLOOM_RELAY_ORIGIN}'")
endif()

set(KEYLOOM_HOMEPAGE_URL "https://lumox.dev/keyloom" CACHE STRING
    "The program's web page; its screenshots/ folder holds the pictures the software centre shows")

# The release version is the project's; a test build may stand in for a newer
# release (the installer round trip installs one over the other).
set(KEYLOOM_VERSION_OVERRIDE "" CACHE STRING "Version to build in place of the project version")
if(KEYLOOM_VERSION_OVERRIDE)
  if(NOT KEYLOOM_VERSION_OVERRIDE MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "KEYLOOM_VERSION_OVERRIDE must be MAJOR.MINOR.PATCH, got '${KEYLOOM_VERSION_OVERRIDE}'")
  endif()
  set(KEYLOOM_VERSION "${KEYLOOM_VERSION_OVERRIDE}")
else()
  set(KEYLOOM_VERSION "${PROJECT_VERSION}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/src/config/build_settings.cc.in
               ${PROJECT_BINARY_DIR}/generated/build_settings.cc @ONLY)
