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
