#pragma once
// Method bindings. A component lists the methods that buttons, animation events, the driver and
// StartSequence(name) may call:
//
//   void DragPlayer::Bind(Methods& m) { m("UseAbility", &DragPlayer::UseAbility); }
//
// Arguments and results travel as JSON through the same codecs as fields. A method returning a
// Sequence is started as a sequence on the component when called.
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/data/Fields.h"
#include "engine/data/TypeRegistry.h"
#include "engine/scene/Component.h"
#include "engine/sequence/Sequence.h"

namespace gw {

// How arguments of a bound call resolve references: against the active scene.
LoadContext CallContext(const std::string& method);

class Methods {
public:
    explicit Methods(std::vector<BoundMethod>& out) : out_(out) {}

    template <class T, class R, class... A> void operator()(const char* name, R (T::*fn)(A...)) {
        BoundMethod m;
        m.name = name;
        m.arity = sizeof...(A);
        m.startsSequence = std::is_same_v<R, Sequence>;
        m.invoke = [fn, name](Component& c, const Json& args) -> Json {
            T& self = static_cast<T&>(c);
            if (!args.is_array() || args.size() != sizeof...(A))
                throw EngineError(std::string(name) + " takes " + std::to_string(sizeof...(A)) + " argument(s)");
            LoadContext ctx = CallContext(name);
            return Call(self, fn, args, ctx, std::index_sequence_for<A...>{});
        };
        out_.push_back(std::move(m));
    }

private:
    template <class T, class R, class... A, size_t... I>
    static Json Call(T& self, R (T::*fn)(A...), const Json& args, LoadContext& ctx, std::index_sequence<I...>) {
        std::tuple<std::decay_t<A>...> values;
        ((ctx.field = "args[" + std::to_string(I) + "]",
          Codec<std::decay_t<A>>::Read(args[I], std::get<I>(values), ctx)),
         ...);
        if constexpr (std::is_same_v<R, void>) {
            (self.*fn)(std::get<I>(values)...);
            return nullptr;
        } else if constexpr (std::is_same_v<R, Sequence>) {
            SequenceHandle h = self.StartSequence((self.*fn)(std::get<I>(values)...));
            return h.IsRunning();
        } else {
            SaveContext sc;
            return Codec<std::decay_t<R>>::Write((self.*fn)(std::get<I>(values)...), sc);
        }
    }
    std::vector<BoundMethod>& out_;
};

// Invokes a bound method by name. Unknown methods and bad arguments are EngineErrors.
Json InvokeMethod(Component& c, std::string_view method, const Json& args = Json::array());

}  // namespace gw
