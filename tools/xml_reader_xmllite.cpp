// ReadXml with the system's XmlLite (xmllite.dll, loaded when first needed).
//
// The Windows build of the simulated machine reads packages with XmlLite too: this file talks to
// the system, and its interface (xml_reader.h) holds no Win32 type, so it sees the system's
// declarations there as well.
#undef KIT_SIMULATED_MACHINE
#include "platform/win32.h"

#include <cstdio>

#include <shlwapi.h>
#include <xmllite.h>

#include "tools/host_text.h"
#include "tools/xml_reader.h"

namespace kittools {

namespace {

using CreateXmlReaderCall = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// A COM pointer released when it goes.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  // A copy would hold the same pointer and release it a second time.
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  // For calls that hand back a reference: it overwrites the pointer without releasing an old one,
  // so use it only while empty.
  T** put() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

std::string Hresult(HRESULT hr) {
  // "0x" and eight digits, such as 0x8007000e, need 11 bytes with the terminator.
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

}  // namespace

bool ReadXml(const std::string& bytes, const std::function<void(const XmlElement&)>& onElement, std::string& error) {
  // Loaded on the first call and kept for the process; a failed load is kept too, so later calls
  // report the same error.
  static HMODULE library = LoadLibraryW(L"xmllite.dll");
  auto create = library ? reinterpret_cast<CreateXmlReaderCall>(
                              reinterpret_cast<void*>(GetProcAddress(library, "CreateXmlReader")))
                        : nullptr;
  if (!create) {
    error = "the system's XML reader (xmllite.dll) cannot be loaded";
    return false;
  }
  if (bytes.size() > 0x7FFFFFFFu) {
    error = "the document is too large";
    return false;
  }
  Com<IXmlReader> reader;
  HRESULT hr = create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.put()), nullptr);
  if (FAILED(hr)) {
    error = "the system's XML reader cannot start (" + Hresult(hr) + ")";
    return false;
  }
  Com<IStream> stream;
  *stream.put() = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  if (!stream.get()) {
    error = "out of memory";
    return false;
  }
  // A listing has no document type; one that declares one is refused rather than expanded.
  reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
  hr = reader->SetInput(stream.get());
  XmlNodeType type = XmlNodeType_None;
  // Read gives S_OK for each node and S_FALSE at the end of the input. S_FALSE counts as success,
  // so a finished document passes the FAILED test below.
  while (SUCCEEDED(hr) && (hr = reader->Read(&type)) == S_OK) {
    if (type != XmlNodeType_Element) continue;
    XmlElement element;
    const WCHAR* text = nullptr;
    UINT depth = 0, line = 0;
    // The local name leaves out any prefix: "a:item" arrives as "item".
    if (FAILED(hr = reader->GetLocalName(&text, nullptr))) break;
    element.name = ToUtf8(text);
    // Depth and line are taken while the reader still stands on the tag, before the attribute loop
    // moves it.
    reader->GetDepth(&depth);
    reader->GetLineNumber(&line);
    element.depth = static_cast<int>(depth);
    element.line = static_cast<int>(line);
    for (hr = reader->MoveToFirstAttribute(); hr == S_OK; hr = reader->MoveToNextAttribute()) {
      const WCHAR* name = nullptr;
      const WCHAR* value = nullptr;
      // This break leaves the failure in hr, while running out of attributes leaves S_FALSE; the
      // check after the loop tells them apart.
      if (FAILED(hr = reader->GetLocalName(&name, nullptr)) || FAILED(hr = reader->GetValue(&value, nullptr))) break;
      element.attributes.emplace_back(ToUtf8(name), ToUtf8(value));
    }
    if (FAILED(hr)) break;
    reader->MoveToElement();
    hr = S_OK;
    // An exception from onElement passes through to the caller, and the Com destructors release
    // stream and reader on the way.
    onElement(element);
  }
  // Reached with a failure from SetInput, Read or the name and attribute calls alike; the code in
  // the message tells which error it was.
  if (FAILED(hr)) {
    UINT line = 0;
    reader->GetLineNumber(&line);
    error = "not well-formed XML (" + Hresult(hr) + ") at line " + std::to_string(line);
    return false;
  }
  return true;
}

}  // namespace kittools
