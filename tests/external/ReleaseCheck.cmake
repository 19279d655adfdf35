# scripts/release.sh's refusal of unset or stand-in identifiers, run on the Linux side against a
# release build folder of its own (configured only, nothing built).
add_test(NAME ReleaseScript.RefusesUnsetOrStandInIdentifiers
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/release_check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/release-check)
set_tests_properties(ReleaseScript.RefusesUnsetOrStandInIdentifiers PROPERTIES TIMEOUT 300)
