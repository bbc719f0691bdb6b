# Creates a database file from a schema script: cmake -DSQLITE3=... -DSCHEMA=... -DOUTPUT=... -P make_database.cmake
file(REMOVE ${OUTPUT} ${OUTPUT}-wal ${OUTPUT}-shm ${OUTPUT}.new)
execute_process(COMMAND ${SQLITE3} -bail ${OUTPUT}.new INPUT_FILE ${SCHEMA} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "sqlite3 could not create ${OUTPUT} from ${SCHEMA}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
