// Reads a dravo-host --json document on standard input and prints its calls the way the host's
// text prints them ("<call>: <PVX_NAME> (0x<hex>)", or the answer of a check), then "exit <n>",
// so that a test can hold the document against the text of the same run.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

int main() {
  nlohmann::ordered_json doc;
  try {
    doc = nlohmann::ordered_json::parse(std::cin);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "json_calls: not JSON: %s\n", e.what());
    return 2;
  }
  for (const auto& call : doc.value("calls", nlohmann::ordered_json::array())) {
    std::string name = call.at("call").get<std::string>();
    if (call.contains("answer")) {
      std::printf("%s(\"%s\") = %d\n", name.c_str(), call.at("argument").get<std::string>().c_str(),
                  call.at("answer").get<int>());
    } else if (call.contains("text")) {
      std::printf("%s\n", call.at("text").get<std::string>().c_str());
    } else if (call.at("name").is_string()) {
      std::printf("%s: %s (0x%lx)\n", name.c_str(), call.at("name").get<std::string>().c_str(),
                  call.at("result").get<unsigned long>());
    } else {
      std::printf("%s: Windows error %lu\n", name.c_str(), call.at("result").get<unsigned long>());
    }
  }
  std::printf("exit %d\n", doc.at("exit").get<int>());
  return 0;
}
