// Any bytes as a line: links come in order inside the line, each is its own
// text, never holds a space, control character, quote or command syntax, and
// every one is an address a click may open.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "core/link_finder.h"
#include "core/utf16_units.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::size_t length = core::utf16_length(line);
  std::size_t last_end = 0;
  for (const core::LinkRange& link : core::find_links(line)) {
    fuzz::require(link.from >= last_end && link.from < link.to && link.to <= length, "ranges in order, in the line");
    last_end = link.to;
    const std::size_t from = core::byte_offset_of_units(line, link.from);
    const std::size_t to = core::byte_offset_of_units(line, link.to);
    fuzz::require(line.substr(from, to - from) == link.text, "the range holds the link's text");
    for (unsigned char c : link.text)
      fuzz::require(c > 0x20 && c != 0x7F && std::string("\"'<>[]{}|\\^`$;").find(static_cast<char>(c)) ==
                                                   std::string::npos,
                    "no space, control character, quote or command syntax");
    std::string address;
    if (core::address_to_open(link.text, &address))
      fuzz::require(!address.starts_with("-") && (address.starts_with("http://") ||
                                                  address.starts_with("https://") ||
                                                  address.starts_with("mailto:")),
                    "only web and mail addresses open");
  }
  std::string address;
  if (core::address_to_open(line, &address))
    fuzz::require(address.starts_with("http://") || address.starts_with("https://") ||
                      address.starts_with("mailto:"),
                  "only web and mail addresses open");
  return 0;
}
