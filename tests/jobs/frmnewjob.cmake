pp_add_test(tst_frmnewjob tst_frmnewjob.cpp LIBS jobs_ui maillists_ui messages_ui)
