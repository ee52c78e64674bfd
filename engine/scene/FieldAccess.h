#pragma once
// A component's described fields by name: the one way everything that names them at run time
// reads and writes them (the driver's get and set, tools, game code reaching a component whose
// type it does not link against). Values travel as JSON in the field codecs' format; references
// are object paths in the component's scene. "enabled" stands for the component's enabled flag.
//
//   Json level = FieldAccess::Read(c, "curLevel");
//   FieldAccess::Write(c, {{"curLevel", 5}, {"enabled", true}}, "driver");
//
// Calling a bound method by name is InvokeMethod (Methods.h); finding the component of an object
// that binds one is FindBinding.
#include <string>
#include <string_view>

#include "engine/scene/Fields.h"

namespace gw {

class Component;

class FieldAccess {
public:
    // Every described field, then "enabled".
    static Json ReadAll(Component& c);
    // One field, or "enabled". A name the component does not describe is an EngineError
    // ("<Type> has no field \"<name>\"").
    static Json Read(Component& c, std::string_view field);
    // Sets the fields named in `values` (an object), "enabled" last: all of them or none. A name
    // the component does not describe is an EngineError, and a value that does not read is a
    // ContentError naming `source`, the object, the component and the field; either way every
    // field keeps the value it had.
    static void Write(Component& c, const Json& values, const std::string& source = "code");
};

}  // namespace gw
