// Any bytes from a terminal, in any split, decode to well-formed keys and leave nothing behind
// once the escape timeout has passed.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = data[0] % (all.size() + 1);
  shelfward::KeyDecoder decoder;
  auto drain = [&] {
    while (auto e = decoder.Next()) {
      if (e->key.size() > 2) std::abort();
      if (e->key.size() == 2 && e->key[0] != '\0') std::abort();
    }
  };
  decoder.Feed(all.substr(0, cut));
  drain();
  decoder.Feed(all.substr(cut));
  drain();
  decoder.TimedOut();
  drain();
  if (decoder.Incomplete()) std::abort();
  return 0;
}
