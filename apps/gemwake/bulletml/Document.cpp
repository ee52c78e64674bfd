/*
 * Turns XML text into a tree of plain Node values, so that nothing of tinyxml2 is kept after the
 * parse. Load reads a whole file into a string and hands it to Parse, which lets tinyxml2 build
 * its own tree, copies that through the recursive Read and lets it go. root_ is replaced only when
 * parsing succeeds, so a failed call leaves the tree of an earlier one in place.
 */
#include "apps/gemwake/bulletml/Document.h"

#include <tinyxml2.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace bulletml {

namespace {

std::string Trim(const char* s) {
    if (!s) return {};
    std::string t(s);
    size_t a = 0, b = t.size();
    while (a < b && std::isspace(static_cast<unsigned char>(t[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(t[b - 1]))) --b;
    return t.substr(a, b - a);
}

// Cuts at the first colon, so "bml:action" and "action" both give "action".
std::string LocalName(const char* qualified) {
    std::string n(qualified ? qualified : "");
    size_t colon = n.find(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
}

Node Read(const tinyxml2::XMLElement& e) {
    Node n;
    n.name = LocalName(e.Name());
    n.line = e.GetLineNum();
    if (const char* l = e.Attribute("label")) n.label = l;
    if (const char* t = e.Attribute("type")) n.type = t;
    std::string text;
    // Text on either side of a child element is joined in document order and only the outer ends
    // are trimmed: "1<x/> + 2" gives "1 + 2".
    for (const tinyxml2::XMLNode* c = e.FirstChild(); c; c = c->NextSibling()) {
        if (const tinyxml2::XMLElement* ce = c->ToElement())
            n.children.push_back(Read(*ce));
        else if (const tinyxml2::XMLText* t = c->ToText())
            text += t->Value();
    }
    n.text = Trim(text.c_str());
    return n;
}

}  // namespace

// The result points into `children`, so it holds only until that vector changes.
const Node* Node::Child(const std::string& n) const {
    for (const Node& c : children)
        if (c.name == n) return &c;
    return nullptr;
}

bool Document::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return Parse(s.str(), error);
}

bool Document::Parse(const std::string& text, std::string& error) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        std::string what = doc.ErrorStr() ? doc.ErrorStr() : "not well-formed XML";
        error = "line " + std::to_string(doc.ErrorLineNum()) + ": " + what;
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) {
        error = "no root element";
        return false;
    }
    root_ = Read(*root);
    return true;
}

}  // namespace bulletml
