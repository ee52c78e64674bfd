// A BulletML document written in a test, converted: `body` goes between the <bulletml> tags, so
// its first line is the document's line 3.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "apps/gemwake/bulletml/Converter.h"
#include "apps/gemwake/bulletml/Document.h"

namespace bulletml::test {

inline Conversion FromText(const std::string& body, const std::string& type = "vertical") {
    Document doc;
    std::string error;
    std::string xml = "<?xml version=\"1.0\" ?>\n<bulletml type=\"" + type +
                      "\" xmlns=\"http://www.asahi-net.or.jp/~cs8k-cyu/bulletml\">\n" + body + "\n</bulletml>\n";
    EXPECT_TRUE(doc.Parse(xml, error)) << error;
    return Converter::Convert(doc.root(), "test", "test.xml");
}

}  // namespace bulletml::test
