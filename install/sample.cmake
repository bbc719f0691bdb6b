# The sample workbook the import window opens for the user, written by Debian's xlwt.
add_custom_command(
  OUTPUT ${PP_PROGRAM_DIR}/email_sample.xls
  COMMAND ${SYSTEM_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/make_email_sample.py ${PP_PROGRAM_DIR}/email_sample.xls
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_email_sample.py
  COMMENT "Creating email_sample.xls")
add_custom_target(sample_workbook ALL DEPENDS ${PP_PROGRAM_DIR}/email_sample.xls)
install(FILES ${PP_PROGRAM_DIR}/email_sample.xls DESTINATION .)
