#pragma once
// A BulletML document read into plain nodes that keep their line numbers, so every refusal can
// name the element and the line it stands on.
#include <string>
#include <vector>

namespace bulletml {

struct Node {
    std::string name;   // element name without any namespace prefix
    std::string label;  // the label attribute, if any
    std::string type;   // the type attribute, if any
    std::string text;   // the element's own text, trimmed
    int line = 0;
    std::vector<Node> children;

    // The first child of that name, or null.
    const Node* Child(const std::string& n) const;
};

class Document {
public:
    // Reads a file; false with `error` ("line 3: ...") when it is not well-formed XML.
    bool Load(const std::string& path, std::string& error);
    // Reads XML text; `name` is only for messages.
    bool Parse(const std::string& text, std::string& error);

    const Node& root() const { return root_; }

private:
    Node root_;
};

}  // namespace bulletml
