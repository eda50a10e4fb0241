# The real terminal: the code page and the key decoder (pure, tested without a terminal), the
# ncursesw back end and the program frame every main() uses.
shelfward_library(console_codes
  SOURCES cp437.cpp key_decoder.cpp
  DEPS console
)
shelfward_library(console_terminal
  SOURCES terminal_backend.cpp program.cpp
  DEPS console console_codes ${CURSES_LIBRARIES}
)
target_include_directories(console_terminal SYSTEM PUBLIC ${CURSES_INCLUDE_DIRS})
target_compile_definitions(console_terminal PRIVATE NCURSES_WIDECHAR=1)
shelfward_test(console_codes_test
  SOURCES cp437_test.cpp key_decoder_test.cpp
  DEPS console_codes console
)
