# The stock operations and dialogues: stock numbers, the stock store, maintenance, lists and the
# inventory summary. They sit on the keyed scheme.
target_sources(stock PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/stock_number.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stock_store.cpp
)
target_link_libraries(stock PUBLIC keyed)

shelfward_test(stock_number_test SOURCES stock_number_test.cpp DEPS stock)
shelfward_test(stock_store_test SOURCES stock_store_test.cpp DEPS stock)
