# One Dovecot for all end-to-end tests: a setup test starts it before the first of them and
# a cleanup test stops it after the last. When it cannot start, the setup test fails with
# the reason and the end-to-end tests do not run.
set(VELLMO_DOVECOT_DIR ${CMAKE_BINARY_DIR}/dovecot-fixture)
set(VELLMO_DOVECOT_FIXTURE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/dovecot-fixture.sh)

# Every e2e test finds the shared instance through VELLMO_DOVECOT_DIR.
get_property(vellmo_all_tests DIRECTORY PROPERTY TESTS)
foreach(test ${vellmo_all_tests})
  get_test_property(${test} LABELS labels)
  if("e2e" IN_LIST labels)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "VELLMO_DOVECOT_DIR=${VELLMO_DOVECOT_DIR}")
  endif()
endforeach()

add_test(NAME dovecot_fixture_start COMMAND bash ${VELLMO_DOVECOT_FIXTURE} start ${VELLMO_DOVECOT_DIR})
set_tests_properties(dovecot_fixture_start PROPERTIES FIXTURES_SETUP dovecot LABELS e2e TIMEOUT 60)
add_test(NAME dovecot_fixture_stop COMMAND bash ${VELLMO_DOVECOT_FIXTURE} stop ${VELLMO_DOVECOT_DIR})
set_tests_properties(dovecot_fixture_stop PROPERTIES FIXTURES_CLEANUP dovecot LABELS e2e TIMEOUT 60)
