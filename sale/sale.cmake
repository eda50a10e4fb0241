# The point of sale: the visit and its screens, the sale lines, the deduction from the lots,
# the invoice file and its counter, the printed invoice and the day totals.
shelfward_library(sale
  SOURCES invoice_file.cpp day_totals.cpp sale_rules.cpp sale.cpp deduction.cpp sale_screen.cpp
          sale_lines.cpp invoice_print.cpp sale_close.cpp point_of_sale.cpp
  DEPS customers stock keyed reports console
)
shelfward_test(sale_test
  SOURCES sale_rules_test.cpp invoice_file_test.cpp deduction_test.cpp point_of_sale_test.cpp
  DEPS sale setup_lib
)
shelfward_test(sale_close_test SOURCES sale_close_test.cpp DEPS sale setup_lib fault_test_kit)
if(SHELFWARD_TESTS)
  shelfward_program(sale_fixture SOURCES sale_fixture.cpp DEPS sale)
endif()
if(SHELFWARD_TESTS)
  add_test(NAME pos_terminal
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/pos_tmux_test.sh $<TARGET_FILE:keepbook>
                   $<TARGET_FILE:setup> $<TARGET_FILE:sale_fixture> ${PROJECT_SOURCE_DIR}/tests/terminal)
  set_tests_properties(pos_terminal PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()
