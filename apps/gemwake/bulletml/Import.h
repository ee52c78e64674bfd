#pragma once
// `gemwake --import-bulletml FILE.xml [-o OUT.json]`: converts a BulletML file into a pattern
// template (written to OUT.json, or to standard output), or says why it cannot, one line per
// refusal: "FILE:LINE: <element>: reason [kind]". The written pattern is loaded and checked as
// the game would before it is kept.
#include <iosfwd>
#include <string>

#include "apps/gemwake/bulletml/Converter.h"

namespace bulletml {

// Reads and converts a file; the refusals name `path`. A file that is not XML is one refusal of
// kind "xml".
Conversion ImportFile(const std::string& path);

// Exit status 0 when converted and written, 1 otherwise. Messages go to `messages`; without an
// output path the pattern goes to `patternOut`.
int RunImport(const std::string& path, const std::string& outPath, std::ostream& messages, std::ostream& patternOut);

}  // namespace bulletml
