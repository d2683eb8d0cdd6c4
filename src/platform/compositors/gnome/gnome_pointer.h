// GNOME Shell's pointer: the program's extension, running in the shell,
// says where it is over the session bus. Only the shell's own connection is
// believed.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/x11_compositor.h"

namespace platform::x11 {

// Null when the bus is not to be had. Where the extension does not serve
// (yet), the user is told in one line and it is taken when it comes.
std::unique_ptr<CompositorPointer> OpenGnomeExtensionPointer();

// GNOME Shell's extension for this shell, and what the user is told where it
// is not running: empty where it is on its way (enabled, being enabled).
// `state` as the shell numbers them; none where it does not know the extension.
const char* ExtensionFor(const char* shell_version);
std::string ExtensionAdvice(const std::string& uuid, std::optional<double> state);

}  // namespace platform::x11
