#pragma once
// Method bindings. A component lists the methods that buttons, animation events, the driver and
// StartSequence(name) may call:
//
//   void DragPlayer::Bind(Methods& m) { m("UseAbility", &DragPlayer::UseAbility); }
//
// Arguments and results travel as JSON through the same codecs as fields. A method returning a
// Sequence is started as a sequence on the component when called.
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/scene/Fields.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/Component.h"
#include "engine/sequence/Sequence.h"

namespace gw {

// The arguments of a call that takes none: an empty array made once (an array made for each call
// would allocate).
const Json& NoArguments();

// How arguments of a bound call resolve references: against the scene of the called component.
LoadContext CallContext(const std::string& method, const Component& target);

class Methods {
public:
    explicit Methods(std::vector<BoundMethod>& out) : out_(out) {}

    template <class T, class R, class... A>
    void operator()(const char* name, R (T::*fn)(A...)) {
        BoundMethod m;
        m.name = name;
        m.arity = sizeof...(A);
        m.startsSequence = std::is_same_v<R, Sequence>;
        m.invoke = [fn, name](Component& c, const Json& args) -> Json {
            T& self = static_cast<T&>(c);
            auto values = Decode<std::decay_t<A>...>(name, c, args, std::index_sequence_for<A...>{});
            // The decoded values are handed over as the method takes them (moved into a by-value
            // parameter rather than copied).
            if constexpr (std::is_same_v<R, void>) {
                std::apply([&](auto&... v) { (self.*fn)(static_cast<A&&>(v)...); }, values);
                return nullptr;
            } else if constexpr (std::is_same_v<R, Sequence>) {
                SequenceHandle h = std::apply(
                    [&](auto&... v) { return self.StartSequence((self.*fn)(static_cast<A&&>(v)...)); }, values);
                return h.IsRunning();
            } else {
                SaveContext sc;
                return Codec<std::decay_t<R>>::Write(
                    std::apply([&](auto&... v) { return (self.*fn)(static_cast<A&&>(v)...); }, values), sc);
            }
        };
        if constexpr (std::is_same_v<R, Sequence>) {
            // StartSequence(name) needs the handle of this very sequence, not of any it starts.
            m.start = [fn, name](Component& c, const Json& args) -> SequenceHandle {
                T& self = static_cast<T&>(c);
                auto values = Decode<std::decay_t<A>...>(name, c, args, std::index_sequence_for<A...>{});
                return std::apply([&](auto&... v) { return self.StartSequence((self.*fn)(static_cast<A&&>(v)...)); },
                                  values);
            };
        }
        out_.push_back(std::move(m));
    }

private:
    template <class... V, size_t... I>
    static std::tuple<V...> Decode(const char* name, [[maybe_unused]] const Component& target, const Json& args,
                                   std::index_sequence<I...>) {
        if (!args.is_array() || args.size() != sizeof...(V))
            throw EngineError(std::string(name) + " takes " + std::to_string(sizeof...(V)) + " argument(s)");
        std::tuple<V...> values;
        if constexpr (sizeof...(V) > 0) {  // a call without arguments needs no context
            LoadContext ctx = CallContext(name, target);
            ((ctx.field = "args[" + std::to_string(I) + "]", Read(args[I], std::get<I>(values), ctx)), ...);
        }
        return values;
    }
    template <class V>
    static void Read(const Json& j, V& v, LoadContext& ctx) {
        Codec<V>::Read(j, v, ctx);
    }
    // A string_view argument reads the call's own text, which outlives the call: no copy made.
    static void Read(const Json& j, std::string_view& v, LoadContext& ctx) {
        if (!j.is_string()) ctx.Fail(std::string("expected a string, got ") + detail::JsonTypeName(j));
        v = j.get_ref<const std::string&>();
    }
    std::vector<BoundMethod>& out_;
};

// Invokes a bound method by name. Unknown methods and bad arguments are EngineErrors.
Json InvokeMethod(Component& c, std::string_view method, const Json& args = NoArguments());

// The first component of `o` (of registered type `type`, when given) that binds `method`, or
// nullptr: where a button's call, an animation event or the driver's click goes.
Component* FindBinding(const GameObject& o, std::string_view method, std::string_view type = {});

}  // namespace gw
