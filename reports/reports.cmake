# The sales reports and the invoice searches. INVOICE.DAT's record layout is read from
# sale/invoice_record.h alone (a header), so the reports do not link the point of sale.
target_sources(reports PRIVATE sales_reports.cpp invoice_search.cpp)
target_link_libraries(reports PUBLIC customers)
foreach(test sales_reports_test invoice_search_test)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${test}.cpp)
    shelfward_test(${test} SOURCES ${test}.cpp DEPS reports)
  endif()
endforeach()
