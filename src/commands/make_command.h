/*
 * Builds a Command from a function pointer at compile time. BodyTraits splits the signature, the
 * kIs tests sort each parameter into a wire, handle or managed slot, and ResultTraits maps the
 * return type to a result form and to how the reply is settled. The run closure decodes every wire
 * argument, then fetches the managed objects, then calls the body once. The describe closure walks
 * the same parameters to list the wire arguments in order.
 */
#pragma once
// make_command<&body>(name, execution, {"arg_name", ...}): derives the
// argument decoders and the descriptions from the body's parameter types.
// Parameters taken by value are wire arguments, decoded in order under the
// camelCase form of the given snake_case names; `const AppHandle&` and
// `T&` parameters are supplied by the application (T looked up in AppState)
// and travel nowhere. The number of names must equal the number of wire
// parameters, checked at compile time.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "commands/app_handle.h"
#include "commands/arg_decoder.h"
#include "commands/command.h"
#include "commands/wire_traits.h"
#include "util/result.h"

namespace murmel::commands {
namespace detail {

template <class F>
struct BodyTraits;
// Only plain function pointers match, so a lambda or member function passed as Body fails to
// compile.
template <class R, class... P>
struct BodyTraits<R (*)(P...)> {
  using Return = R;
  using Params = std::tuple<P...>;
  static constexpr std::size_t kArity = sizeof...(P);
};

template <class P>
inline constexpr bool kIsAppHandle = std::is_same_v<P, const AppHandle&>;
template <class P>
inline constexpr bool kIsWire = !std::is_reference_v<P> && WireType<P>;
// A const reference other than const AppHandle& passes none of the three tests, and neither does a
// by-value type that is not a WireType.
template <class P>
inline constexpr bool kIsManaged = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;

template <class P>
constexpr void check_param() {
  static_assert(kIsAppHandle<P> || kIsWire<P> || kIsManaged<P>,
                "a body parameter is a wire value taken by value, const AppHandle& or a managed T&");
}

template <class Params, std::size_t... I>
constexpr std::size_t count_wire(std::index_sequence<I...>) {
  return (std::size_t{0} + ... + (kIsWire<std::tuple_element_t<I, Params>> ? 1 : 0));
}

// Index among the wire parameters of parameter I.
template <class Params, std::size_t I>
constexpr std::size_t wire_index() {
  // Example: for (const AppHandle&, std::int64_t, std::string), parameter 2 has one wire parameter
  // before it, so its key is keys[1].
  return count_wire<Params>(std::make_index_sequence<I>{});
}

template <class P>
struct Slot;
template <class P>
  requires kIsManaged<P>
struct Slot<P> {
  // Holding the shared_ptr keeps the object required from AppState alive for the whole call.
  std::shared_ptr<std::remove_cvref_t<P>> managed;
  P get(const AppHandle&) { return *managed; }
};
template <class P>
  requires kIsWire<P>
struct Slot<P> {
  std::optional<P> wire;
  // Moves the decoded value out, so each slot is read once; decoding has filled the optional
  // before any call.
  P get(const AppHandle&) { return std::move(*wire); }
};
template <>
struct Slot<const AppHandle&> {
  const AppHandle& get(const AppHandle& app) { return app; }
};

template <class R>
struct ResultTraits {  // value form
  static ResultDescription describe(TypeRegistry& r) {
    return {ResultForm::Value, WireTraits<R>::describe(r), {}};
  }
  template <class Call>
  static void run(Call&& call, Reply& reply) {
    // The body runs inside call(); if it throws, the reply stays unsettled here and
    // InvokeHandler::run rejects it.
    reply.resolve(WireTraits<R>::encode(call()));
  }
};
template <>
struct ResultTraits<void> {
  static ResultDescription describe(TypeRegistry&) { return {ResultForm::Nothing, {}, {}}; }
  template <class Call>
  static void run(Call&& call, Reply& reply) {
    call();
    reply.resolve(Json(nullptr));
  }
};
template <>
struct ResultTraits<util::Status> {
  static ResultDescription describe(TypeRegistry&) {
    return {ResultForm::Fallible, TypeDescription::nothing(), TypeDescription::primitive("string")};
  }
  template <class Call>
  static void run(Call&& call, Reply& reply) {
    util::Status status = call();
    if (status) {
      reply.resolve(Json(nullptr));
    } else {
      // The error text becomes a JSON string rejection, matching the string error type in the
      // description.
      reply.reject(Json(status.error()));
    }
  }
};
template <class T>
struct ResultTraits<util::Result<T>> {
  static ResultDescription describe(TypeRegistry& r) {
    return {ResultForm::Fallible, WireTraits<T>::describe(r), TypeDescription::primitive("string")};
  }
  template <class Call>
  static void run(Call&& call, Reply& reply) {
    util::Result<T> result = call();
    if (result) {
      reply.resolve(WireTraits<T>::encode(*result));
    } else {
      reply.reject(Json(result.error()));
    }
  }
};

}  // namespace detail

template <auto Body, std::size_t N>
Command make_command_impl(std::string_view name, Execution execution, const std::array<std::string_view, N>& arg_names) {
  using Traits = detail::BodyTraits<decltype(Body)>;
  using Params = typename Traits::Params;
  constexpr std::size_t kArity = Traits::kArity;
  // Each parameter is checked on its own, so any parameter that fits none of the three kinds is a
  // compile error.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (detail::check_param<std::tuple_element_t<I, Params>>(), ...);
  }(std::make_index_sequence<kArity>{});
  static_assert(detail::count_wire<Params>(std::make_index_sequence<kArity>{}) == N,
                "the argument names must match the body's wire parameters one for one");

  Command command;
  command.name = std::string(name);
  command.execution = execution;
  std::array<std::string, N> keys;
  // Keys are converted once when the command is built, not on every call.
  for (std::size_t i = 0; i < N; ++i) keys[i] = camel_case_key(arg_names[i]);

  command.run = [cmd = command.name, keys](const AppHandle& app, const Payload& payload, Reply& reply) {
    auto slots = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return std::tuple<detail::Slot<std::tuple_element_t<I, Params>>...>{};
    }(std::make_index_sequence<kArity>{});

    // Every argument is decoded before anything else happens, in order; the
    // first failure rejects the call.
    auto decode_one = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) -> bool {
      using P = std::tuple_element_t<I, Params>;
      if constexpr (!detail::kIsWire<P>) {
        return true;
      } else {
        using T = std::remove_cvref_t<P>;
        const std::string& key = keys[detail::wire_index<Params, I>()];
        // A byte payload carries no named arguments, so the first wire parameter rejects it; a
        // body without wire parameters accepts bytes.
        if (const auto* bytes = std::get_if<BytesPayload>(&payload)) {
          (void)bytes;
          reply.reject(Json(invalid_args_text(key, cmd, bytes_payload_reason(cmd, key))));
          return false;
        }
        const auto& args = std::get<Args>(payload);
        // An arguments value that is not an object is treated as if every key were missing.
        auto it = args.is_object() ? args.find(key) : args.end();
        if (it == args.end()) {
          // A missing key passes only for kNullable types, which get a value-initialised T.
          if constexpr (kNullable<T>) {
            std::get<I>(slots).wire = T{};
            return true;
          } else {
            reply.reject(Json(invalid_args_text(key, cmd, missing_key_reason(cmd, key))));
            return false;
          }
        }
        auto decoded = ArgDecoder<T>::decode(*it);
        if (!decoded) {
          reply.reject(Json(invalid_args_text(key, cmd, decoded.error())));
          return false;
        }
        std::get<I>(slots).wire = std::move(*decoded);
        return true;
      }
    };
    bool decoded = [&]<std::size_t... I>(std::index_sequence<I...>) {
      // && stops at the first failure, which has already rejected the reply; later arguments are
      // not examined.
      return (decode_one(std::integral_constant<std::size_t, I>{}) && ...);
    }(std::make_index_sequence<kArity>{});
    if (!decoded) return;

    [&]<std::size_t... I>(std::index_sequence<I...>) {
      auto fetch = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
        using P = std::tuple_element_t<J, Params>;
        // Managed objects are required only after every argument decoded, so a bad argument never
        // triggers a lookup.
        if constexpr (detail::kIsManaged<P>) std::get<J>(slots).managed = app.state.require<std::remove_cvref_t<P>>();
      };
      (fetch(std::integral_constant<std::size_t, I>{}), ...);
    }(std::make_index_sequence<kArity>{});

    auto call = [&]() -> decltype(auto) {
      return [&]<std::size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
        // Slots are read in parameter order, and each wire slot is moved out here.
        return Body(std::get<I>(slots).get(app)...);
      }(std::make_index_sequence<kArity>{});
    };
    detail::ResultTraits<typename Traits::Return>::run(call, reply);
  };

  std::array<std::string, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = std::string(arg_names[i]);
  // Descriptions use the snake_case names as given, while run looks up the camelCase keys.
  command.describe = [cmd = command.name, names, async = execution == Execution::Async](TypeRegistry& registry) {
    CommandDescription d;
    d.name = cmd;
    d.asynchronous = async;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
        using P = std::tuple_element_t<J, Params>;
        if constexpr (detail::kIsWire<P>)
          d.arguments.emplace_back(names[detail::wire_index<Params, J>()], WireTraits<std::remove_cvref_t<P>>::describe(registry));
      };
      (one(std::integral_constant<std::size_t, I>{}), ...);
    }(std::make_index_sequence<kArity>{});
    d.result = detail::ResultTraits<typename Traits::Return>::describe(registry);
    return d;
  };
  return command;
}

template <auto Body, std::size_t N>
Command make_command(std::string_view name, Execution execution, const std::string_view (&arg_names)[N]) {
  std::array<std::string_view, N> names;
  // Copying into a std::array keeps N a template argument for the impl's static_assert.
  for (std::size_t i = 0; i < N; ++i) names[i] = arg_names[i];
  return make_command_impl<Body, N>(name, execution, names);
}

// For bodies without wire arguments.
template <auto Body>
Command make_command(std::string_view name, Execution execution) {
  // With N fixed at 0, the static_assert accepts only bodies without wire parameters.
  return make_command_impl<Body, 0>(name, execution, std::array<std::string_view, 0>{});
}

// The command with a documentation text (lines joined by a line feed).
Command with_documentation(Command command, std::string documentation);

}  // namespace murmel::commands
