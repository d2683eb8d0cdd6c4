// GNOME Shell's pointer: the program's extension, running in the shell,
// says where it is over the session bus. Only the shell's own connection is
// believed.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/compositors/bus/session_bus.h"
#include "platform/compositors/pointer_source.h"

namespace platform::compositors::gnome {

// The shell's bus name, by which it is found.
inline constexpr char kShellName[] = "org.gnome.Shell";

// Over `bus`, on which `shell` (a unique name) owns org.gnome.Shell; null
// where the bus refuses. Where the extension does not serve (yet), the user
// is told in one line and it is taken when it comes.
std::unique_ptr<PointerSource> OpenGnomeExtensionPointer(std::unique_ptr<bus::SessionBus> bus,
                                                         const std::string& shell);

// Does the connection `shell` answer for GNOME Shell's extensions? (Phosh
// takes org.gnome.Shell, and has none.) `answers` hears it.
bool AskForExtensions(bus::SessionBus& bus, const std::string& shell, std::function<void(bool)> answers);

// GNOME Shell's extension for this shell, and what the user is told where it
// is not running: empty where it is on its way (enabled, being enabled).
// `state` as the shell numbers them; none where it does not know the extension.
const char* ExtensionFor(const char* shell_version);
std::string ExtensionAdvice(const std::string& uuid, std::optional<double> state);

}  // namespace platform::compositors::gnome
