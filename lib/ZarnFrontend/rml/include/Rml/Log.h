// Messages of the toolkit (parse errors, missing fonts), routed to a handler.
#pragma once

#include "Rml/Types.h"

namespace Rml {
namespace Log {

enum class Type { Error, Warning, Info };

using Handler = std::function<void(Type, const String&)>;

// Replaces the handler (default: standard error). Returns the previous one.
Handler SetHandler(Handler handler);
void Message(Type type, const String& text);

} // namespace Log
} // namespace Rml
