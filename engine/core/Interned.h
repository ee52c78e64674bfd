#pragma once
// One kept copy of a text for the whole process: the many holders of one text (asset paths in
// handles, long object names in a template's copies, the file a pattern came from) hold a
// pointer, not a string of their own on the heap. A text already kept costs no allocation.
// Thread-safe; the copies are never freed (holders in statics may outlive everything at exit).
#include <string>
#include <string_view>

namespace gw {

const std::string* Intern(std::string_view text);

}  // namespace gw
