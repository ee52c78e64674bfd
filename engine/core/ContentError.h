#pragma once
// A fault in a content file: the message names the file, the object path and the field.
#include <stdexcept>
#include <string>

namespace gw {

class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace gw
