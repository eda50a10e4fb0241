# The sales reports and the invoice searches. INVOICE.DAT's record layout is read from
# sale/invoice_record.h alone (a header), so the reports do not link the point of sale.
target_sources(reports PRIVATE sales_reports.cpp invoice_search.cpp)
target_link_libraries(reports PUBLIC customers)
foreach(test sales_reports_test invoice_search_test)
  shelfward_test(${test} SOURCES ${test}.cpp DEPS reports)
endforeach()

# The reports in a real terminal, on two sales put into a fresh installation.
if(SHELFWARD_TESTS)
  shelfward_program(reports_tmux_fixture SOURCES reports_tmux_fixture.cpp DEPS reports)
  add_test(NAME reports_terminal
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/reports_tmux_test.sh $<TARGET_FILE:keepbook>
                   $<TARGET_FILE:setup> $<TARGET_FILE:reports_tmux_fixture>
                   ${PROJECT_SOURCE_DIR}/tests/terminal)
  set_tests_properties(reports_terminal PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()
# From the counter to the reports: two sales through the point of sale, then the reports.
if(SHELFWARD_TESTS)
  add_test(NAME reports_after_sales_terminal
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/reports_after_sales_tmux_test.sh
                   $<TARGET_FILE:keepbook> $<TARGET_FILE:setup> $<TARGET_FILE:sale_fixture>
                   ${PROJECT_SOURCE_DIR}/tests/terminal)
  set_tests_properties(reports_after_sales_terminal PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()
