# The zip action's archives read back by Python's zipfile, a reader nobody here wrote: Python seeds
# archives, the zip action (actions_tests under Wine) creates new ones and extends the seeded ones,
# then Python checks every entry's CRC, name and content. The fixtures keep the three in order.
find_program(SORTWELL_PYTHON3 python3)
if(SORTWELL_PYTHON3 AND TARGET actions_tests)
  set(SORTWELL_ZIP_CHECK_DIR ${CMAKE_CURRENT_BINARY_DIR}/zip-check)
  set(SORTWELL_ZIP_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/zip_check.py)

  add_test(NAME ZipCheck.PythonSeedsArchives
    COMMAND ${SORTWELL_PYTHON3} ${SORTWELL_ZIP_CHECK_SCRIPT} seed ${SORTWELL_ZIP_CHECK_DIR})
  set_tests_properties(ZipCheck.PythonSeedsArchives PROPERTIES FIXTURES_SETUP sortwell_zip_seed)

  add_test(NAME ZipCheck.SortwellWritesArchives
    COMMAND actions_tests --gtest_filter=ZipExternalExport.*
    WORKING_DIRECTORY $<TARGET_FILE_DIR:actions_tests>)
  set_tests_properties(ZipCheck.SortwellWritesArchives PROPERTIES
    ENVIRONMENT "SORTWELL_ZIP_EXPORT_DIR=${SORTWELL_ZIP_CHECK_DIR}"
    FIXTURES_REQUIRED sortwell_zip_seed
    FIXTURES_SETUP sortwell_zip_made
    TIMEOUT 300)

  add_test(NAME ZipCheck.PythonVerifiesArchives
    COMMAND ${SORTWELL_PYTHON3} ${SORTWELL_ZIP_CHECK_SCRIPT} verify ${SORTWELL_ZIP_CHECK_DIR})
  set_tests_properties(ZipCheck.PythonVerifiesArchives PROPERTIES
    FIXTURES_REQUIRED "sortwell_zip_seed;sortwell_zip_made")
endif()
