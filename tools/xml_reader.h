// The hosts' XML reader: one small interface over the platform's parser (expat off Windows,
// XmlLite on Windows), enough to read a document of elements with attributes.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kittools {

// One start tag: its name and attributes, in document order, as UTF-8.
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  int depth = 0;  // 0 for the root element
  int line = 0;   // where the tag lies in the document, counted from 1
};

// Reads the whole document in `bytes` (any encoding the document declares or its byte-order
// mark shows; UTF-16 and UTF-8 at least) and calls `onElement` for each start tag. The parser
// resolves the five predefined entities and character references; it reads no external entity
// and no document type. False with a sentence in `error` when the document is not well-formed
// XML or the parser cannot run.
bool ReadXml(const std::string& bytes, const std::function<void(const XmlElement&)>& onElement, std::string& error);

}  // namespace kittools
