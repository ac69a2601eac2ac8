// json_check: reads one JSON document from standard input and prints the values that JSON
// pointers name, one a line (a string as its text, anything else as JSON). Exit status 1 when the
// input is not one JSON document or a pointer names nothing.
// Usage: json_check [POINTER...]
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(std::cin);
  } catch (const nlohmann::json::exception& e) {
    std::fprintf(stderr, "json_check: not JSON: %s\n", e.what());
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    nlohmann::json::json_pointer pointer;
    try {
      pointer = nlohmann::json::json_pointer(argv[i]);
    } catch (const nlohmann::json::exception& e) {
      std::fprintf(stderr, "json_check: bad pointer %s\n", argv[i]);
      return 1;
    }
    if (!doc.contains(pointer)) {
      std::fprintf(stderr, "json_check: nothing at %s\n", argv[i]);
      return 1;
    }
    const nlohmann::json& value = doc.at(pointer);
    std::printf("%s\n", value.is_string() ? value.get<std::string>().c_str() : value.dump().c_str());
  }
  return 0;
}
