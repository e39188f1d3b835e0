// C++ functions registered as Tcl commands, for button commands, bindings
// and window-manager protocols.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;

namespace tk {

/// A handler gets the command's arguments (after its name) as UTF-8 strings.
using Handler = std::function<void(const std::vector<std::string>& args)>;

/// Registers `handler` as a new Tcl command named `name`; returns the name.
/// A handler's escaping exception becomes a Tcl error of the command.
std::string create_command(Tcl_Interp* interp, std::string_view name, Handler handler);

/// Returns true if a command of that name exists.
bool command_exists(Tcl_Interp* interp, std::string_view name);

/// Registers `handler` as the command `name` once per interpreter; later calls keep the first.
std::string ensure_command(Tcl_Interp* interp, std::string_view name, Handler handler);

/// A handler that answers whether it did something: the command's result is "1" when it did, "0" when
/// not, for a binding that stops the event only when the handler took it (`if {[name]} break`).
using Decider = std::function<bool(const std::vector<std::string>& args)>;

/// Registers `decider` as a new Tcl command named `name` whose result is its answer; returns the name.
/// An escaping exception becomes a Tcl error of the command.
std::string create_decider_command(Tcl_Interp* interp, std::string_view name, Decider decider);

}  // namespace tk

namespace tk {

/// Called around a wrapped command's subcommand with its words after the command name (UTF-8).
using WrapHook = std::function<void(const std::vector<std::string>& words)>;

/// Renames the command `name` (a widget's) aside and puts a wrapper in its place that forwards every
/// call unchanged; calls whose first word is one of `watched` run `before` and `after` around it
/// (`after` only when the call succeeded), unless `active` returns false. Whatever calls the widget,
/// bindings included, goes through it. Returns the name the original command now has.
std::string wrap_command(Tcl_Interp* interp, const std::string& name, std::vector<std::string> watched,
                         std::function<bool()> active, WrapHook before, WrapHook after);

}  // namespace tk
