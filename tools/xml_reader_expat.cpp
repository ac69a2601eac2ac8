// ReadXml with expat.
#include <expat.h>

#include <climits>
#include <exception>

#include "tools/xml_reader.h"

namespace kittools {

namespace {

// State the expat callbacks share, handed to them as user data. Start passes each tag to
// onElement, and a callback that gives up leaves its sentence in refused, which ReadXml turns into
// the error.
struct Reading {
  XML_Parser parser;
  const std::function<void(const XmlElement&)>* onElement;
  int depth = 0;
  std::string refused;  // why reading stopped early; empty while it goes on
};

void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* reading = static_cast<Reading*>(data);
  XmlElement element;
  element.name = name;
  // Names and values alternate in one null-terminated array, so each pair takes two steps.
  for (int i = 0; attributes[i]; i += 2) element.attributes.emplace_back(attributes[i], attributes[i + 1]);
  // The old value is stored before counting up: the root gets 0, its child 1, and a sibling after
  // the child's end tag 1 again.
  element.depth = reading->depth++;
  element.line = static_cast<int>(XML_GetCurrentLineNumber(reading->parser));
  // Nothing may unwind through the C parser.
  try {
    (*reading->onElement)(element);
  } catch (const std::exception& e) {
    reading->refused = std::string("reading stopped: ") + e.what();
    XML_StopParser(reading->parser, XML_FALSE);
  }
}

void XMLCALL End(void* data, const XML_Char*) { --static_cast<Reading*>(data)->depth; }

// A listing has no document type; one that declares entities is refused rather than expanded.
void XMLCALL EntityDeclared(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                            const XML_Char*, const XML_Char*) {
  auto* reading = static_cast<Reading*>(data);
  reading->refused = "the document declares entities";
  XML_StopParser(reading->parser, XML_FALSE);
}

}  // namespace

bool ReadXml(const std::string& bytes, const std::function<void(const XmlElement&)>& onElement, std::string& error) {
  // XML_Parse takes its length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    error = "the document is too large";
    return false;
  }
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) {
    error = "the XML parser cannot start (out of memory)";
    return false;
  }
  Reading reading{parser, &onElement};
  XML_SetUserData(parser, &reading);
  XML_SetElementHandler(parser, Start, End);
  XML_SetEntityDeclHandler(parser, EntityDeclared);
  // XML_TRUE marks this as the final piece, so a truncated or empty document fails here.
  bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  // Checked first because a stopped parse also fails, and expat's own text would hide the reason.
  if (!reading.refused.empty())
    error = reading.refused;
  else if (!ok)
    error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(parser));
  // Freed only now, since the error code and line number above come from the parser.
  XML_ParserFree(parser);
  return ok && reading.refused.empty();
}

}  // namespace kittools
