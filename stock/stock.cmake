# The stock operations and dialogues: stock numbers, the stock store, maintenance, lists and the
# inventory summary.
target_sources(stock PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/stock_number.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stock_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stock_screens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stock_maintenance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/purchase_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/member_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stock_lists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inventory_summary.cpp
)

shelfward_test(stock_number_test SOURCES stock_number_test.cpp DEPS stock)
shelfward_test(stock_store_test SOURCES stock_store_test.cpp DEPS stock)
shelfward_test(stock_dialogs_test SOURCES stock_dialogs_test.cpp DEPS stock)
shelfward_test(stock_lists_test SOURCES stock_lists_test.cpp DEPS stock)
shelfward_test(stock_faults_test SOURCES stock_faults_test.cpp DEPS stock setup_lib fault_test_kit)

# The stock menu in a real terminal: keepbook and setup are built in other folders.
if(SHELFWARD_TESTS)
  add_test(NAME stock_terminal
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/stock_tmux_test.sh
                   $<TARGET_FILE:keepbook> $<TARGET_FILE:setup> ${PROJECT_SOURCE_DIR}/tests/terminal)
  set_tests_properties(stock_terminal PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()
