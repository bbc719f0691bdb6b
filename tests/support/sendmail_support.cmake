# The test SMTP server and its C++ handle (smtp_server.py, parse_mail.py beside them).
target_sources(testsupport PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TestSmtpServer.cpp ${CMAKE_CURRENT_LIST_DIR}/TestSmtpServer.h)
